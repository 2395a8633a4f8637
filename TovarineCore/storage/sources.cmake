target_sources(TovarineCore PRIVATE
)
