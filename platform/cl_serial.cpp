/*
 * Forwards each Camera Link serial call, argument for argument, to the entry point of the same
 * name in one shared lazily loaded library, looked up by the signature declared in ClSerialEntry.
 * clSerialLibrary holds that library; entry pairs it with a name.
 */
#include "platform/cl_serial.h"

#include <cstring>

namespace Platform {

LazyLibrary& clSerialLibrary()
{
    // A function-local static is constructed on the first call, once, even when threads race.
    static LazyLibrary library(kClSerialLibraryName);
    return library;
}

namespace {

// Builds a LazyFunction on each call; what it does with the library and the name is left to
// LazyFunction.
template <typename Signature> LazyFunction<Signature> entry(const char* name)
{
    return LazyFunction<Signature>(clSerialLibrary(), name);
}

} // namespace

std::int32_t clGetNumPorts(std::uint32_t* numPorts)
{
    return entry<ClSerialEntry::GetNumPorts>("clGetNumPorts")(numPorts);
}

std::int32_t clGetPortInfo(std::uint32_t serialIndex, char* manufacturerName, std::uint32_t* nameBytes,
                           char* portId, std::uint32_t* idBytes, std::uint32_t* version)
{
    return entry<ClSerialEntry::GetPortInfo>("clGetPortInfo")(serialIndex, manufacturerName, nameBytes,
                                                              portId, idBytes, version);
}

std::int32_t clSerialInit(std::uint32_t serialIndex, ClSerialRef* serialRef)
{
    return entry<ClSerialEntry::SerialInit>("clSerialInit")(serialIndex, serialRef);
}

void clSerialClose(ClSerialRef serialRef)
{
    // clSerialClose has no status to return, so the result is discarded.
    entry<ClSerialEntry::SerialClose>("clSerialClose")(serialRef);
}

std::int32_t clGetSupportedBaudRates(ClSerialRef serialRef, std::uint32_t* baudRates)
{
    return entry<ClSerialEntry::GetSupportedBaudRates>("clGetSupportedBaudRates")(serialRef, baudRates);
}

std::int32_t clSetBaudRate(ClSerialRef serialRef, std::uint32_t baudRate)
{
    return entry<ClSerialEntry::SetBaudRate>("clSetBaudRate")(serialRef, baudRate);
}

std::int32_t clGetNumBytesAvail(ClSerialRef serialRef, std::uint32_t* numBytes)
{
    return entry<ClSerialEntry::GetNumBytesAvail>("clGetNumBytesAvail")(serialRef, numBytes);
}

std::int32_t clSerialRead(ClSerialRef serialRef, char* buffer, std::uint32_t* bufferSize,
                          std::uint32_t serialTimeout)
{
    return entry<ClSerialEntry::SerialRead>("clSerialRead")(serialRef, buffer, bufferSize, serialTimeout);
}

std::int32_t clSerialWrite(ClSerialRef serialRef, char* buffer, std::uint32_t* bufferSize,
                           std::uint32_t serialTimeout)
{
    return entry<ClSerialEntry::SerialWrite>("clSerialWrite")(serialRef, buffer, bufferSize, serialTimeout);
}

std::int32_t clFlushPort(ClSerialRef serialRef)
{
    return entry<ClSerialEntry::FlushPort>("clFlushPort")(serialRef);
}

std::int32_t clGetErrorText(const char* manufacturerName, std::int32_t errorCode, char* errorText,
                            std::uint32_t* errorTextSize)
{
    return entry<ClSerialEntry::GetErrorText>("clGetErrorText")(manufacturerName, errorCode, errorText,
                                                                errorTextSize);
}

std::string terminatedText(char* buffer, std::size_t size)
{
    // A zero-size buffer yields an empty string without writing to it.
    if (size == 0)
        return {};
    // The zero is written before strnlen runs. For example, an 8-byte buffer filled with eight
    // letters and no zero loses its last letter and returns seven characters.
    buffer[size - 1] = '\0';
    return std::string(buffer, ::strnlen(buffer, size));
}

} // namespace Platform
