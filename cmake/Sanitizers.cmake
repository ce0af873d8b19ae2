# Sanitizer builds apply to every target, JUCE included, so a report inside the framework's
# code that our calls cause is seen too.
if(QUARLE_SANITIZE)
    string(REPLACE ";" "," _quarle_sanitizers "${QUARLE_SANITIZE}")
    add_compile_options(-fsanitize=${_quarle_sanitizers} -fno-omit-frame-pointer -fno-sanitize-recover=all)
    add_link_options(-fsanitize=${_quarle_sanitizers})
endif()
