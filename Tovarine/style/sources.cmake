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
        style/symbols/app.svg
        style/symbols/arrow.clockwise.svg
        style/symbols/arrow.up.right.square.svg
        style/symbols/checkmark.circle.fill.svg
        style/symbols/checkmark.svg
        style/symbols/chevron.down.svg
        style/symbols/chevron.right.svg
        style/symbols/doc.on.clipboard.svg
        style/symbols/doc.on.doc.svg
        style/symbols/doc.text.svg
        style/symbols/ellipsis.svg
        style/symbols/envelope.svg
        style/symbols/exclamationmark.circle.fill.svg
        style/symbols/exclamationmark.triangle.fill.svg
        style/symbols/gearshape.svg
        style/symbols/magnifyingglass.svg
        style/symbols/photo.badge.exclamationmark.svg
        style/symbols/photo.svg
        style/symbols/pin.fill.svg
        style/symbols/pin.slash.svg
        style/symbols/pin.svg
        style/symbols/sidebar.left.svg
        style/symbols/slider.horizontal.3.svg
        style/symbols/square.and.arrow.down.svg
        style/symbols/square.and.arrow.up.svg
        style/symbols/square.and.pencil.svg
        style/symbols/square.stack.3d.up.svg
        style/symbols/textformat.svg
        style/symbols/trash.slash.svg
        style/symbols/xmark.circle.fill.svg
        style/symbols/xmark.svg
        style/symbols/line.3.horizontal.svg
        style/symbols/list.bullet.svg
        style/symbols/text.justify.svg
        style/symbols/clock.svg
        style/symbols/text.bubble.svg
        style/symbols/link.svg
        style/symbols/chevron.left.forwardslash.chevron.right.svg
        style/symbols/doc.svg
        style/symbols/trash.svg
        style/symbols/folder.svg
        style/symbols/plus.svg
)
