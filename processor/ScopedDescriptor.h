#pragma once

#include <juce_core/juce_core.h>

#if ! JUCE_WINDOWS
 #include <cerrno>
 #include <unistd.h>
 #include <utility>

/**
    An open file descriptor that is closed with the object, for code that checks and uses a file
    through what it opened rather than by its name. Closing keeps errno as it was, so a failure
    can still be told after the descriptors of the attempt are gone.
*/
class ScopedDescriptor
{
public:
    /** Takes over descriptor; -1 holds none. */
    explicit ScopedDescriptor (int descriptor = -1) noexcept : fd (descriptor) {}
    ScopedDescriptor (ScopedDescriptor&& other) noexcept : fd (std::exchange (other.fd, -1)) {}
    ScopedDescriptor& operator= (ScopedDescriptor&& other) noexcept  { reset (std::exchange (other.fd, -1)); return *this; }
    ~ScopedDescriptor()                                              { reset(); }

    /** Closes the one held and takes over descriptor, keeping errno as it was. */
    void reset (int descriptor = -1) noexcept
    {
        const auto error = errno;

        if (fd >= 0)
            close (fd);

        fd = descriptor;
        errno = error;
    }

    int release() noexcept           { return std::exchange (fd, -1); }
    int get() const noexcept         { return fd; }
    bool isValid() const noexcept    { return fd >= 0; }

private:
    int fd;

    JUCE_DECLARE_NON_COPYABLE (ScopedDescriptor)
};
#endif
