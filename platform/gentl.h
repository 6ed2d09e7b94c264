/*
 * Gives the program named GenTL codes and commands and one function type per producer entry point,
 * so an address from SharedLibrary::resolve can be cast to its signature and called.
 * GENTL_ENTRY_POINTS applies a caller's macro X to every entry point name, so per-name code is
 * written once. Each enumeration names values, while parameters use a plain int32_t alias, so
 * numbers outside a list pass through unchanged. SharedLibrary holds one loader handle and the
 * last loader error; resolve gives only null until load succeeds.
 */
#pragma once
// Our declarations of the GenICam GenTL C interface (types, enumerations and
// the 49 entry points the system binds), written from the published GenTL
// standard, and the loading of a producer library (a "*.cti" file).
//
// Producers are C libraries: every entry point has C linkage and the
// platform's default calling convention. The values below are the standard's.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace GenTL {

using bool8_t = uint8_t;
using GC_ERROR = int32_t;

// Zero is the only success and every listed failure is negative, so a result is tested against
// GC_ERR_SUCCESS. The numbers are explicit because producers return exactly these values across
// the C boundary.
enum GC_ERROR_LIST : int32_t
{
    GC_ERR_SUCCESS = 0,
    GC_ERR_ERROR = -1001,
    GC_ERR_NOT_INITIALIZED = -1002,
    GC_ERR_NOT_IMPLEMENTED = -1003,
    GC_ERR_RESOURCE_IN_USE = -1004,
    GC_ERR_ACCESS_DENIED = -1005,
    GC_ERR_INVALID_HANDLE = -1006,
    GC_ERR_INVALID_ID = -1007,
    GC_ERR_NO_DATA = -1008,
    GC_ERR_INVALID_PARAMETER = -1009,
    GC_ERR_IO = -1010,
    GC_ERR_TIMEOUT = -1011,
    GC_ERR_ABORT = -1012,
    GC_ERR_INVALID_BUFFER = -1013,
    GC_ERR_NOT_AVAILABLE = -1014,
    GC_ERR_INVALID_ADDRESS = -1015,
    GC_ERR_BUFFER_TOO_SMALL = -1016,
    GC_ERR_INVALID_INDEX = -1017,
    GC_ERR_PARSING_CHUNK_DATA = -1018,
    GC_ERR_INVALID_VALUE = -1019,
    GC_ERR_RESOURCE_EXHAUSTED = -1020,
    GC_ERR_OUT_OF_MEMORY = -1021,
    GC_ERR_BUSY = -1022,
    // Lies far below the listed errors; codes a producer defines for itself start here, so they
    // cannot collide with the listed ones.
    GC_ERR_CUSTOM_ID = -10000,
};

using TL_HANDLE = void*;
using IF_HANDLE = void*;
using DEV_HANDLE = void*;
using DS_HANDLE = void*;
using PORT_HANDLE = void*;
using BUFFER_HANDLE = void*;
using EVENTSRC_HANDLE = void*;
using EVENT_HANDLE = void*;

// All 64 bits set. Passed as iTimeout to EventGetData, TLUpdateInterfaceList or
// IFUpdateDeviceList, it waits without limit; passed as iNumToAcquire to DSStartAcquisition, it
// acquires until stopped.
constexpr uint64_t GENTL_INFINITE = 0xFFFFFFFFFFFFFFFFULL;

// The *GetInfo calls write one of these back through piType to say how the bytes in pBuffer are to
// be read. For example, INFO_DATATYPE_STRING means text and INFO_DATATYPE_UINT64 an 8-byte number.
enum INFO_DATATYPE_LIST : int32_t
{
    INFO_DATATYPE_UNKNOWN = 0,
    INFO_DATATYPE_STRING = 1,
    INFO_DATATYPE_STRINGLIST = 2,
    INFO_DATATYPE_INT16 = 3,
    INFO_DATATYPE_UINT16 = 4,
    INFO_DATATYPE_INT32 = 5,
    INFO_DATATYPE_UINT32 = 6,
    INFO_DATATYPE_INT64 = 7,
    INFO_DATATYPE_UINT64 = 8,
    INFO_DATATYPE_FLOAT64 = 9,
    INFO_DATATYPE_PTR = 10,
    INFO_DATATYPE_BOOL8 = 11,
    INFO_DATATYPE_SIZET = 12,
    INFO_DATATYPE_BUFFER = 13,
    INFO_DATATYPE_PTRDIFF = 14,
    // Producer-defined values start at 1000; each information list below keeps the same boundary.
    INFO_DATATYPE_CUSTOM_ID = 1000,
};
using INFO_DATATYPE = int32_t;

// Information of the library (GCGetInfo) and of a transport layer (TLGetInfo).
enum TL_INFO_CMD_LIST : int32_t
{
    TL_INFO_ID = 0,
    TL_INFO_VENDOR = 1,
    TL_INFO_MODEL = 2,
    TL_INFO_VERSION = 3,
    TL_INFO_TLTYPE = 4,
    TL_INFO_NAME = 5,
    TL_INFO_PATHNAME = 6,
    TL_INFO_DISPLAYNAME = 7,
    TL_INFO_CHAR_ENCODING = 8,
    // These two report the version of the standard the producer implements, as numbers rather than
    // text.
    TL_INFO_GENTL_VER_MAJOR = 9,
    TL_INFO_GENTL_VER_MINOR = 10,
    TL_INFO_CUSTOM_ID = 1000,
};
using TL_INFO_CMD = int32_t;

// TLGetInterfaceInfo takes these together with an interface's ID string, before the interface is
// opened; IFGetInfo takes them on an opened IF_HANDLE.
enum INTERFACE_INFO_CMD_LIST : int32_t
{
    INTERFACE_INFO_ID = 0,
    INTERFACE_INFO_DISPLAYNAME = 1,
    INTERFACE_INFO_TLTYPE = 2,
    INTERFACE_INFO_CUSTOM_ID = 1000,
};
using INTERFACE_INFO_CMD = int32_t;

// IFGetDeviceInfo takes these together with a device's ID string, before the device is opened;
// DevGetInfo takes them on an opened DEV_HANDLE.
enum DEVICE_INFO_CMD_LIST : int32_t
{
    DEVICE_INFO_ID = 0,
    DEVICE_INFO_VENDOR = 1,
    DEVICE_INFO_MODEL = 2,
    DEVICE_INFO_TLTYPE = 3,
    DEVICE_INFO_DISPLAYNAME = 4,
    DEVICE_INFO_ACCESS_STATUS = 5,
    DEVICE_INFO_USER_DEFINED_NAME = 6,
    DEVICE_INFO_SERIAL_NUMBER = 7,
    DEVICE_INFO_VERSION = 8,
    DEVICE_INFO_TIMESTAMP_FREQUENCY = 9,
    DEVICE_INFO_CUSTOM_ID = 1000,
};
using DEVICE_INFO_CMD = int32_t;

// Passed as iOpenFlag to IFOpenDevice; from NONE upward, the values rise through read-only and
// control to exclusive access.
enum DEVICE_ACCESS_FLAGS_LIST : int32_t
{
    DEVICE_ACCESS_UNKNOWN = 0,
    DEVICE_ACCESS_NONE = 1,
    DEVICE_ACCESS_READONLY = 2,
    DEVICE_ACCESS_CONTROL = 3,
    DEVICE_ACCESS_EXCLUSIVE = 4,
    DEVICE_ACCESS_CUSTOM_ID = 1000,
};
using DEVICE_ACCESS_FLAGS = int32_t;

// Queried through GCGetPortInfo on a PORT_HANDLE, such as the remote device port that DevGetPort
// hands back.
enum PORT_INFO_CMD_LIST : int32_t
{
    PORT_INFO_ID = 0,
    PORT_INFO_VENDOR = 1,
    PORT_INFO_MODEL = 2,
    PORT_INFO_TLTYPE = 3,
    PORT_INFO_MODULE = 4,
    PORT_INFO_LITTLE_ENDIAN = 5,
    PORT_INFO_BIG_ENDIAN = 6,
    PORT_INFO_ACCESS_READ = 7,
    PORT_INFO_ACCESS_WRITE = 8,
    PORT_INFO_ACCESS_NA = 9,
    PORT_INFO_ACCESS_NI = 10,
    PORT_INFO_VERSION = 11,
    PORT_INFO_PORTNAME = 12,
    PORT_INFO_CUSTOM_ID = 1000,
};
using PORT_INFO_CMD = int32_t;

// Information of one of a port's description locations (GCGetPortURLInfo).
enum URL_INFO_CMD_LIST : int32_t
{
    // Asked per location: GCGetNumPortURLs gives the count, and GCGetPortURLInfo takes an index
    // below it together with one of these commands.
    URL_INFO_URL = 0,
    URL_INFO_SCHEMA_VER_MAJOR = 1,
    URL_INFO_SCHEMA_VER_MINOR = 2,
    URL_INFO_FILE_VER_MAJOR = 3,
    URL_INFO_FILE_VER_MINOR = 4,
    URL_INFO_FILE_VER_SUBMINOR = 5,
    URL_INFO_FILE_SHA1_HASH = 6,
    URL_INFO_FILE_REGISTER_ADDRESS = 7,
    URL_INFO_FILE_SIZE = 8,
    URL_INFO_SCHEME = 9,
    URL_INFO_FILENAME = 10,
    URL_INFO_CUSTOM_ID = 1000,
};
using URL_INFO_CMD = int32_t;

// GCRegisterEvent registers one of these types on an event source and hands back the EVENT_HANDLE
// that EventGetData waits on; GCUnregisterEvent takes the same type to undo it.
enum EVENT_TYPE_LIST : int32_t
{
    EVENT_ERROR = 0,
    EVENT_NEW_BUFFER = 1,
    EVENT_FEATURE_INVALIDATE = 2,
    EVENT_FEATURE_CHANGE = 3,
    EVENT_REMOTE_DEVICE = 4,
    EVENT_MODULE = 5,
    EVENT_CUSTOM_ID = 1000,
};
using EVENT_TYPE = int32_t;
using EVENT_DATA_INFO_CMD = int32_t;
using EVENT_INFO_CMD = int32_t;

using STREAM_INFO_CMD = int32_t;
using BUFFER_INFO_CMD = int32_t;

// Passed as iOperation to DSFlushQueue, to move announced buffers between the input and output
// queues or to discard them.
enum ACQ_QUEUE_TYPE_LIST : int32_t
{
    ACQ_QUEUE_INPUT_TO_OUTPUT = 0,
    ACQ_QUEUE_OUTPUT_DISCARD = 1,
    ACQ_QUEUE_ALL_TO_INPUT = 2,
    ACQ_QUEUE_UNQUEUED_TO_INPUT = 3,
    ACQ_QUEUE_ALL_DISCARD = 4,
};
using ACQ_QUEUE_TYPE = int32_t;
using ACQ_START_FLAGS = int32_t;
using ACQ_STOP_FLAGS = int32_t;
// Zero asks DSStartAcquisition and DSStopAcquisition for their default behaviour.
constexpr ACQ_START_FLAGS ACQ_START_FLAGS_DEFAULT = 0;
constexpr ACQ_STOP_FLAGS ACQ_STOP_FLAGS_DEFAULT = 0;
// Asks DSStopAcquisition to end acquisition at once, rather than after the buffer in progress.
constexpr ACQ_STOP_FLAGS ACQ_STOP_FLAGS_KILL = 1;

// The entry points' signatures, one type per name.
using GCGetInfo_t = GC_ERROR(TL_INFO_CMD iInfoCmd, INFO_DATATYPE* piType, void* pBuffer, size_t* piSize);
using GCGetLastError_t = GC_ERROR(GC_ERROR* piErrorCode, char* sErrText, size_t* piSize);
using GCInitLib_t = GC_ERROR();
using GCCloseLib_t = GC_ERROR();
using GCReadPort_t = GC_ERROR(PORT_HANDLE hPort, uint64_t iAddress, void* pBuffer, size_t* piSize);
using GCWritePort_t = GC_ERROR(PORT_HANDLE hPort, uint64_t iAddress, const void* pBuffer, size_t* piSize);
using GCGetPortURL_t = GC_ERROR(PORT_HANDLE hPort, char* sURL, size_t* piSize);
using GCGetPortInfo_t = GC_ERROR(PORT_HANDLE hPort, PORT_INFO_CMD iInfoCmd, INFO_DATATYPE* piType,
                                 void* pBuffer, size_t* piSize);
using GCRegisterEvent_t = GC_ERROR(EVENTSRC_HANDLE hEventSrc, EVENT_TYPE iEventID, EVENT_HANDLE* phEvent);
using GCUnregisterEvent_t = GC_ERROR(EVENTSRC_HANDLE hEventSrc, EVENT_TYPE iEventID);
using EventGetData_t = GC_ERROR(EVENT_HANDLE hEvent, void* pBuffer, size_t* piSize, uint64_t iTimeout);
using EventGetDataInfo_t = GC_ERROR(EVENT_HANDLE hEvent, const void* pInBuffer, size_t iInSize,
                                    EVENT_DATA_INFO_CMD iInfoCmd, INFO_DATATYPE* piType, void* pOutBuffer,
                                    size_t* piOutSize);
using EventGetInfo_t = GC_ERROR(EVENT_HANDLE hEvent, EVENT_INFO_CMD iInfoCmd, INFO_DATATYPE* piType,
                                void* pBuffer, size_t* piSize);
using EventFlush_t = GC_ERROR(EVENT_HANDLE hEvent);
using EventKill_t = GC_ERROR(EVENT_HANDLE hEvent);
using TLOpen_t = GC_ERROR(TL_HANDLE* phTL);
using TLClose_t = GC_ERROR(TL_HANDLE hTL);
using TLGetInfo_t = GC_ERROR(TL_HANDLE hTL, TL_INFO_CMD iInfoCmd, INFO_DATATYPE* piType, void* pBuffer,
                             size_t* piSize);
using TLGetNumInterfaces_t = GC_ERROR(TL_HANDLE hTL, uint32_t* piNumIfaces);
using TLGetInterfaceID_t = GC_ERROR(TL_HANDLE hTL, uint32_t iIndex, char* sID, size_t* piSize);
using TLGetInterfaceInfo_t = GC_ERROR(TL_HANDLE hTL, const char* sIfaceID, INTERFACE_INFO_CMD iInfoCmd,
                                      INFO_DATATYPE* piType, void* pBuffer, size_t* piSize);
using TLOpenInterface_t = GC_ERROR(TL_HANDLE hTL, const char* sIfaceID, IF_HANDLE* phIface);
using TLUpdateInterfaceList_t = GC_ERROR(TL_HANDLE hTL, bool8_t* pbChanged, uint64_t iTimeout);
using IFClose_t = GC_ERROR(IF_HANDLE hIface);
using IFGetInfo_t = GC_ERROR(IF_HANDLE hIface, INTERFACE_INFO_CMD iInfoCmd, INFO_DATATYPE* piType,
                             void* pBuffer, size_t* piSize);
using IFGetNumDevices_t = GC_ERROR(IF_HANDLE hIface, uint32_t* piNumDevices);
using IFGetDeviceID_t = GC_ERROR(IF_HANDLE hIface, uint32_t iIndex, char* sIDeviceID, size_t* piSize);
using IFUpdateDeviceList_t = GC_ERROR(IF_HANDLE hIface, bool8_t* pbChanged, uint64_t iTimeout);
using IFGetDeviceInfo_t = GC_ERROR(IF_HANDLE hIface, const char* sDeviceID, DEVICE_INFO_CMD iInfoCmd,
                                   INFO_DATATYPE* piType, void* pBuffer, size_t* piSize);
using IFOpenDevice_t = GC_ERROR(IF_HANDLE hIface, const char* sDeviceID, DEVICE_ACCESS_FLAGS iOpenFlag,
                                DEV_HANDLE* phDevice);
using DevGetPort_t = GC_ERROR(DEV_HANDLE hDevice, PORT_HANDLE* phRemoteDevice);
using DevGetNumDataStreams_t = GC_ERROR(DEV_HANDLE hDevice, uint32_t* piNumDataStreams);
using DevGetDataStreamID_t = GC_ERROR(DEV_HANDLE hDevice, uint32_t iIndex, char* sDataStreamID,
                                      size_t* piSize);
using DevOpenDataStream_t = GC_ERROR(DEV_HANDLE hDevice, const char* sDataStreamID, DS_HANDLE* phDataStream);
using DevGetInfo_t = GC_ERROR(DEV_HANDLE hDevice, DEVICE_INFO_CMD iInfoCmd, INFO_DATATYPE* piType,
                              void* pBuffer, size_t* piSize);
using DevClose_t = GC_ERROR(DEV_HANDLE hDevice);
using DSAnnounceBuffer_t = GC_ERROR(DS_HANDLE hDataStream, void* pBuffer, size_t iSize, void* pPrivate,
                                    BUFFER_HANDLE* phBuffer);
using DSAllocAndAnnounceBuffer_t = GC_ERROR(DS_HANDLE hDataStream, size_t iSize, void* pPrivate,
                                            BUFFER_HANDLE* phBuffer);
using DSFlushQueue_t = GC_ERROR(DS_HANDLE hDataStream, ACQ_QUEUE_TYPE iOperation);
using DSStartAcquisition_t = GC_ERROR(DS_HANDLE hDataStream, ACQ_START_FLAGS iStartFlags,
                                      uint64_t iNumToAcquire);
using DSStopAcquisition_t = GC_ERROR(DS_HANDLE hDataStream, ACQ_STOP_FLAGS iStopFlags);
using DSGetInfo_t = GC_ERROR(DS_HANDLE hDataStream, STREAM_INFO_CMD iInfoCmd, INFO_DATATYPE* piType,
                             void* pBuffer, size_t* piSize);
using DSGetBufferID_t = GC_ERROR(DS_HANDLE hDataStream, uint32_t iIndex, BUFFER_HANDLE* phBuffer);
using DSClose_t = GC_ERROR(DS_HANDLE hDataStream);
using DSRevokeBuffer_t = GC_ERROR(DS_HANDLE hDataStream, BUFFER_HANDLE hBuffer, void** pBuffer,
                                  void** pPrivate);
using DSQueueBuffer_t = GC_ERROR(DS_HANDLE hDataStream, BUFFER_HANDLE hBuffer);
using DSGetBufferInfo_t = GC_ERROR(DS_HANDLE hDataStream, BUFFER_HANDLE hBuffer, BUFFER_INFO_CMD iInfoCmd,
                                   INFO_DATATYPE* piType, void* pBuffer, size_t* piSize);
using GCGetNumPortURLs_t = GC_ERROR(PORT_HANDLE hPort, uint32_t* piNumURLs);
using GCGetPortURLInfo_t = GC_ERROR(PORT_HANDLE hPort, uint32_t iURLIndex, URL_INFO_CMD iInfoCmd,
                                    INFO_DATATYPE* piType, void* pBuffer, size_t* piSize);

} // namespace GenTL

// The 49 entry points in the order of the producer's table: X(name) each.
#define GENTL_ENTRY_POINTS(X)                                                                                \
    X(GCGetInfo)                                                                                             \
    X(GCGetLastError)                                                                                        \
    X(GCInitLib)                                                                                             \
    X(GCCloseLib)                                                                                            \
    X(GCReadPort) X(GCWritePort) X(GCGetPortURL) X(GCGetPortInfo) X(GCRegisterEvent) X(GCUnregisterEvent)    \
        X(EventGetData) X(EventGetDataInfo) X(EventGetInfo) X(EventFlush) X(EventKill) X(TLOpen) X(TLClose)  \
            X(TLGetInfo) X(TLGetNumInterfaces) X(TLGetInterfaceID) X(TLGetInterfaceInfo) X(TLOpenInterface)  \
                X(TLUpdateInterfaceList) X(IFClose) X(IFGetInfo) X(IFGetNumDevices) X(IFGetDeviceID)         \
                    X(IFUpdateDeviceList) X(IFGetDeviceInfo) X(IFOpenDevice) X(DevGetPort)                   \
                        X(DevGetNumDataStreams) X(DevGetDataStreamID) X(DevOpenDataStream) X(DevGetInfo)     \
                            X(DevClose) X(DSAnnounceBuffer) X(DSAllocAndAnnounceBuffer) X(DSFlushQueue)      \
                                X(DSStartAcquisition) X(DSStopAcquisition) X(DSGetInfo) X(DSGetBufferID)     \
                                    X(DSClose) X(DSRevokeBuffer) X(DSQueueBuffer) X(DSGetBufferInfo)         \
                                        X(GCGetNumPortURLs) X(GCGetPortURLInfo)

namespace Platform {

// A shared library opened by path with all symbols bound at once (a GenTL
// producer). Closing is explicit: a library that is never closed stays
// loaded until the process ends.
class SharedLibrary
{
public:
    SharedLibrary();
    // Leaving the library loaded keeps every address from resolve callable after the object is
    // gone; unload is the only way to close it.
    ~SharedLibrary(); // does not close the library
    // Copying is removed so that one object holds each handle; two copies could otherwise close
    // the same handle twice.
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    // False with the loader's own text in errorString() when it fails.
    bool load(const std::string& path);
    // The text stays until the next failure; a successful load or unload does not clear it.
    std::string errorString() const;
    // The entry point's address, or null.
    void* resolve(const char* name) const;
    // Closes the library; false when the loader refuses.
    bool unload();

private:
    // Null until load succeeds and again after unload; resolve returns null while it is.
    void* handle = nullptr;
    std::string error;
};

} // namespace Platform
