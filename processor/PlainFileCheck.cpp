/*
 * Returns a short reason why a path is not a plain file of at most maxBytes, or an empty string
 * when it is one. On POSIX systems it checks the file's type and size without opening it; on
 * Windows it uses juce::File queries instead.
 */
#include "processor/PlainFileCheck.h"

#if ! JUCE_WINDOWS
 #include <cerrno>
 #include <cstring>
 #include <sys/stat.h>
#endif

juce::String findWhyNotAPlainFile (const juce::File& file, juce::int64 maxBytes)
{
    const auto tooLarge = "it is larger than " + juce::File::descriptionOfSizeInBytes (maxBytes);

   #if ! JUCE_WINDOWS
    struct stat info;

    // stat follows links, so a link to a regular file passes, and errno supplies the system's own
    // reason when the path cannot be examined.
    if (stat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return std::strerror (errno);

    const auto notPlain = [] (const char* kind) { return juce::String ("it is ") + kind + ", not a plain file"; };

    if (S_ISDIR (info.st_mode))   return notPlain ("a folder");
    if (S_ISFIFO (info.st_mode))  return notPlain ("a FIFO");
    if (S_ISCHR (info.st_mode) || S_ISBLK (info.st_mode))  return notPlain ("a device");
    if (S_ISSOCK (info.st_mode))  return notPlain ("a socket");
    // Anything left that is not a regular file (such as a symbolic link whose target is unusual)
    // is reported generically.
    if (! S_ISREG (info.st_mode)) return notPlain ("something else");

    if ((juce::int64) info.st_size > maxBytes)
        return tooLarge;
   #else
    if (file.isDirectory())
        return "it is a folder, not a plain file";

    if (! file.existsAsFile())
        return "there is no such file";

    if (file.getSize() > maxBytes)
        return tooLarge;
   #endif

    // An empty result means every check passed.
    return {};
}
