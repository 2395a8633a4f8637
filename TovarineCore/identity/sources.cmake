set(TOVARINE_BUNDLE_IDENTIFIER "com.hollbeck.tovarine")
configure_file(identity/BundleConstants.h.in identity/BundleConstants.h @ONLY)

target_sources(TovarineCore PRIVATE
    identity/AppBundle.cpp
    identity/AppVersion.cpp
    identity/AppAboutInfo.cpp
)
