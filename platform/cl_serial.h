#pragma once
// The Camera Link serial interface: the standard "clallserial" calls through
// which a frame grabber's Camera Link serial ports are reached, bound lazily
// from "libclallserial.so" (library search folder first). The first call opens
// the library; a library or entry point that cannot be found raises the
// structured exception of the lazy loader on the calling thread.
//
// Every call returns kClErrNoErr (0) on success and a Camera Link error code
// otherwise. Texts the library writes into a caller's buffer are not trusted
// to end in a zero byte: use terminatedText to read them.

#include "platform/lazy_library.h"

#include <cstdint>
#include <string>

namespace Platform {

// A serial reference handed out by clSerialInit.
using ClSerialRef = void*;

// Status codes of the standard.
constexpr std::int32_t kClErrNoErr = 0;
constexpr std::int32_t kClErrBufferTooSmall = -10001;
constexpr std::int32_t kClErrManuDoesNotExist = -10002;
constexpr std::int32_t kClErrPortInUse = -10003;
constexpr std::int32_t kClErrTimeout = -10004;
constexpr std::int32_t kClErrInvalidIndex = -10005;
constexpr std::int32_t kClErrInvalidReference = -10006;
constexpr std::int32_t kClErrErrorNotFound = -10007;
constexpr std::int32_t kClErrBaudRateNotSupported = -10008;
constexpr std::int32_t kClErrOutOfMemory = -10009;
constexpr std::int32_t kClErrUnableToLoadDll = -10098;
constexpr std::int32_t kClErrFunctionNotFound = -10099;

// Baud-rate flags (clGetSupportedBaudRates gives a mask of them).
constexpr std::uint32_t kClBaudRate9600 = 0x01;
constexpr std::uint32_t kClBaudRate19200 = 0x02;
constexpr std::uint32_t kClBaudRate38400 = 0x04;
constexpr std::uint32_t kClBaudRate57600 = 0x08;
constexpr std::uint32_t kClBaudRate115200 = 0x10;
constexpr std::uint32_t kClBaudRate230400 = 0x20;
constexpr std::uint32_t kClBaudRate460800 = 0x40;
constexpr std::uint32_t kClBaudRate921600 = 0x80;

// Interface version codes (clGetPortInfo).
constexpr std::uint32_t kClVersionNoVersion = 1;
constexpr std::uint32_t kClVersion1_0 = 2;
constexpr std::uint32_t kClVersion1_1 = 3;
constexpr std::uint32_t kClVersion2_0 = 4;

// The C signatures of the entry points, as the library exports them.
namespace ClSerialEntry {
using GetNumPorts = std::int32_t(std::uint32_t* numPorts);
using GetPortInfo = std::int32_t(std::uint32_t serialIndex, char* manufacturerName, std::uint32_t* nameBytes,
                                 char* portId, std::uint32_t* idBytes, std::uint32_t* version);
using SerialInit = std::int32_t(std::uint32_t serialIndex, ClSerialRef* serialRef);
using SerialClose = void(ClSerialRef serialRef);
using GetSupportedBaudRates = std::int32_t(ClSerialRef serialRef, std::uint32_t* baudRates);
using SetBaudRate = std::int32_t(ClSerialRef serialRef, std::uint32_t baudRate);
using GetNumBytesAvail = std::int32_t(ClSerialRef serialRef, std::uint32_t* numBytes);
using SerialRead = std::int32_t(ClSerialRef serialRef, char* buffer, std::uint32_t* bufferSize,
                                std::uint32_t serialTimeout);
using SerialWrite = std::int32_t(ClSerialRef serialRef, char* buffer, std::uint32_t* bufferSize,
                                 std::uint32_t serialTimeout);
using FlushPort = std::int32_t(ClSerialRef serialRef);
using GetErrorText = std::int32_t(const char* manufacturerName, std::int32_t errorCode, char* errorText,
                                  std::uint32_t* errorTextSize);
} // namespace ClSerialEntry

// The file the interface is bound from.
constexpr const char* kClSerialLibraryName = "libclallserial.so";

// The one lazily bound library behind the calls below. Tests reach their
// stand-in's own entry points through it, and unload it to load another.
LazyLibrary& clSerialLibrary();

std::int32_t clGetNumPorts(std::uint32_t* numPorts);
std::int32_t clGetPortInfo(std::uint32_t serialIndex, char* manufacturerName, std::uint32_t* nameBytes,
                           char* portId, std::uint32_t* idBytes, std::uint32_t* version);
std::int32_t clSerialInit(std::uint32_t serialIndex, ClSerialRef* serialRef);
void clSerialClose(ClSerialRef serialRef);
std::int32_t clGetSupportedBaudRates(ClSerialRef serialRef, std::uint32_t* baudRates);
std::int32_t clSetBaudRate(ClSerialRef serialRef, std::uint32_t baudRate);
std::int32_t clGetNumBytesAvail(ClSerialRef serialRef, std::uint32_t* numBytes);
std::int32_t clSerialRead(ClSerialRef serialRef, char* buffer, std::uint32_t* bufferSize,
                          std::uint32_t serialTimeout);
std::int32_t clSerialWrite(ClSerialRef serialRef, char* buffer, std::uint32_t* bufferSize,
                           std::uint32_t serialTimeout);
std::int32_t clFlushPort(ClSerialRef serialRef);
std::int32_t clGetErrorText(const char* manufacturerName, std::int32_t errorCode, char* errorText,
                            std::uint32_t* errorTextSize);

// The text the library wrote into `buffer` of `size` bytes, read only within
// the buffer: its last byte is made a zero of our own first, so a text that
// fills the buffer without ending ends there.
std::string terminatedText(char* buffer, std::size_t size);

} // namespace Platform
