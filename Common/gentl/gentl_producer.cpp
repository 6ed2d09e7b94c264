/*
 * Opens a GenTL producer library and fills each public entry-point member with the symbol of the
 * same name. A macro names every entry point once, so the string looked up and the member written
 * can never differ. GCInitLib runs only after every symbol has resolved, and the destructor calls
 * GCCloseLib while the library is still loaded. A failed load or a missing symbol throws out of
 * the constructor, so the destructor never runs for that object.
 */
#include "Common/gentl/gentl_producer.h"

#include "Common/common/general_exception.h"

struct GenTLProducer::Impl
{
    // Lets Impl be destroyed correctly through a base pointer.
    virtual ~Impl() = default;
    GenTLProducer* producer = nullptr;
    QString path;
    Platform::SharedLibrary library;
};

namespace {

template <typename Function> void bind(Platform::SharedLibrary& library, const char* name, Function*& member)
{
    // The loader returns an untyped address; it is cast to the entry point's GenTL function type.
    member = reinterpret_cast<Function*>(library.resolve(name));
    if (!member)
        COMMON_THROW(QStringLiteral("Cannot find function \"%1\" in module").arg(QLatin1String(name)));
}

} // namespace

GenTLProducer::GenTLProducer(const QString& path) : d(std::make_unique<Impl>())
{
    d->producer = this;
    d->path = path;
    // The QString path is converted to a std::string for the loader.
    if (!d->library.load(path.toStdString()))
        COMMON_THROW(QString::fromStdString(d->library.errorString()));

        // The producer's own order: the port URL calls right after GCGetPortURL,
        // then the rest of the table.
#define GENTL_PRODUCER_BIND(name) bind(d->library, #name, name);
    // Binding stops at the first name that fails to resolve, because bind throws.
    GENTL_PRODUCER_BIND(GCGetInfo)
    GENTL_PRODUCER_BIND(GCGetLastError)
    GENTL_PRODUCER_BIND(GCInitLib)
    GENTL_PRODUCER_BIND(GCCloseLib)
    GENTL_PRODUCER_BIND(GCReadPort)
    GENTL_PRODUCER_BIND(GCWritePort)
    GENTL_PRODUCER_BIND(GCGetPortURL)
    GENTL_PRODUCER_BIND(GCGetNumPortURLs)
    GENTL_PRODUCER_BIND(GCGetPortURLInfo)
    GENTL_PRODUCER_BIND(GCGetPortInfo)
    GENTL_PRODUCER_BIND(GCRegisterEvent)
    GENTL_PRODUCER_BIND(GCUnregisterEvent)
    GENTL_PRODUCER_BIND(EventGetData)
    GENTL_PRODUCER_BIND(EventGetDataInfo)
    GENTL_PRODUCER_BIND(EventGetInfo)
    GENTL_PRODUCER_BIND(EventFlush)
    GENTL_PRODUCER_BIND(EventKill)
    GENTL_PRODUCER_BIND(TLOpen)
    GENTL_PRODUCER_BIND(TLClose)
    GENTL_PRODUCER_BIND(TLGetInfo)
    GENTL_PRODUCER_BIND(TLGetNumInterfaces)
    GENTL_PRODUCER_BIND(TLGetInterfaceID)
    GENTL_PRODUCER_BIND(TLGetInterfaceInfo)
    GENTL_PRODUCER_BIND(TLOpenInterface)
    GENTL_PRODUCER_BIND(TLUpdateInterfaceList)
    GENTL_PRODUCER_BIND(IFClose)
    GENTL_PRODUCER_BIND(IFGetInfo)
    GENTL_PRODUCER_BIND(IFGetNumDevices)
    GENTL_PRODUCER_BIND(IFGetDeviceID)
    GENTL_PRODUCER_BIND(IFUpdateDeviceList)
    GENTL_PRODUCER_BIND(IFGetDeviceInfo)
    GENTL_PRODUCER_BIND(IFOpenDevice)
    GENTL_PRODUCER_BIND(DevGetPort)
    GENTL_PRODUCER_BIND(DevGetNumDataStreams)
    GENTL_PRODUCER_BIND(DevGetDataStreamID)
    GENTL_PRODUCER_BIND(DevOpenDataStream)
    GENTL_PRODUCER_BIND(DevGetInfo)
    GENTL_PRODUCER_BIND(DevClose)
    GENTL_PRODUCER_BIND(DSAnnounceBuffer)
    GENTL_PRODUCER_BIND(DSAllocAndAnnounceBuffer)
    GENTL_PRODUCER_BIND(DSFlushQueue)
    GENTL_PRODUCER_BIND(DSStartAcquisition)
    GENTL_PRODUCER_BIND(DSStopAcquisition)
    GENTL_PRODUCER_BIND(DSGetInfo)
    GENTL_PRODUCER_BIND(DSGetBufferID)
    GENTL_PRODUCER_BIND(DSClose)
    GENTL_PRODUCER_BIND(DSRevokeBuffer)
    GENTL_PRODUCER_BIND(DSQueueBuffer)
    GENTL_PRODUCER_BIND(DSGetBufferInfo)
#undef GENTL_PRODUCER_BIND

    GCInitLib();
}

GenTLProducer::~GenTLProducer()
{
    // GCCloseLib must run before the unload, since the function pointer points into the library;
    // after unload every bound member dangles.
    GCCloseLib();
    d->library.unload();
}
