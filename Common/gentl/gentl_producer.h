#pragma once
// One loaded GenTL producer library ("*.cti"): loads it, binds the 49 entry
// points the system uses into public members, initialises it, and closes and
// unloads it when the last user lets go. Callers call the entry points
// directly with the arguments and results of the GenTL standard. No lock:
// serialising GenTL calls is the callers' and the producer's affair.

#include "platform/gentl.h"

#include <QString>

#include <memory>

class GenTLProducer
{
public:
    using Handle = std::shared_ptr<GenTLProducer>;

    // Loads the library at `path`, binds every entry point and calls
    // GCInitLib (its result is not looked at). Logs and throws the loader's
    // own text when the library cannot be loaded, and "Cannot find function
    // "<name>" in module" for the first name that does not resolve; such a
    // library stays loaded and is neither initialised nor closed.
    explicit GenTLProducer(const QString& path);
    // GCCloseLib, then the library is unloaded.
    virtual ~GenTLProducer();
    GenTLProducer(const GenTLProducer&) = delete;
    GenTLProducer& operator=(const GenTLProducer&) = delete;

#define GENTL_PRODUCER_MEMBER(name) GenTL::name##_t* name = nullptr;
    GENTL_ENTRY_POINTS(GENTL_PRODUCER_MEMBER)
#undef GENTL_PRODUCER_MEMBER

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
