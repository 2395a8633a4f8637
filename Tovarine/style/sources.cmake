# The tables every view draws from (symbols and their icons, colours, text styles)
# and the small pieces of look several views share.
target_sources(TovarineUI PRIVATE
    style/LineLimitedLabel.cpp
    style/Palette.cpp
    style/SymbolIcons.cpp
    style/TextStyles.cpp
)
# The bundled drawings of the symbol table, as ":/symbols/<symbol>.svg".
qt_add_resources(TovarineUI tovarine_symbols
    PREFIX /symbols
    BASE style/symbols
    FILES
        style/symbols/arrow.clockwise.svg
        style/symbols/checkmark.circle.fill.svg
        style/symbols/doc.on.doc.svg
        style/symbols/envelope.svg
        style/symbols/exclamationmark.circle.fill.svg
        style/symbols/exclamationmark.triangle.fill.svg
        style/symbols/gearshape.svg
        style/symbols/square.and.arrow.down.svg
        style/symbols/square.and.arrow.up.svg
        style/symbols/xmark.svg
        style/symbols/xmark.circle.fill.svg
)
