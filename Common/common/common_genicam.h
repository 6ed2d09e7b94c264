#pragma once
// Everything between a GenICam device-description location and the finished
// description text: the installation check, the parsing of the location, and
// getXml, which takes the description from the cache, from the device's
// registers through its GenApi port, or from a web server, unzips a zipped
// one and NUL-terminates it. Every failure is logged and thrown as a
// Common::GeneralException.

#include "Common/common/buffer.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace GenApi {
class IPort;
}

namespace Common::Genicam {

// The largest description taken from a camera, a ZIP entry or a web host.
constexpr std::size_t kMaxXmlSize = 16u * 1024u * 1024u;

struct UrlInfo
{
    using Handle = std::shared_ptr<UrlInfo>;

    int urlType = 2;  // 0 local (device registers), 1 web, 2 neither
    int fileType = 2; // 0 XML text, 1 ZIP archive, 2 neither
    QString host;     // web: host with any ":port"
    QString path;     // web: folders between host and file name
    QString fileBaseName;
    QString fileSuffix;
    uint32_t address = 0; // local: register address of the first byte
    uint32_t length = 0;  // local: length in bytes
    uint32_t schemaMajor = 0;
    uint32_t schemaMinor = 0;
    uint32_t schemaSubMinor = 0;

    // The HTTP URL of a web record (lower-case scheme, no query); empty for
    // other records.
    QString webUrl() const;
};

// Fails ("GenICam <major>.<minor> not installed" / "... not properly
// installed") unless GENICAM_ROOT_V<major>_<minor> names a folder.
void checkInstalled(unsigned major, unsigned minor);

// Parses a location ("Local:file.xml;60000000;1A2B?SchemaVersion=1.0.0" or
// "http://host/path/file.zip"); never fails.
UrlInfo::Handle parseUrl(QString location);

// GENICAM_CACHE_V2_4, or the documents folder when that is unset or empty.
QString cacheFolder();

// True for a base name the cache may hold: not empty, not "." or "..", only
// letters, digits, "-", "_" and ".".
bool isCacheableName(const QString& baseName);

// The description text, ending in one NUL byte: from the cache, else read
// from the device through `port` or fetched from the web; `fetched` (when
// given) tells which. A fetched description is not cached here: the caller
// caches it (cacheXml) once the camera's identity has been read through it,
// so that a description that cannot serve never sticks in the cache.
Buffer::Handle getXml(UrlInfo::Handle url, GenApi::IPort* port, bool* fetched = nullptr);
// The description as getXml fetches it on a cache miss: from the device or
// the web, never from the cache.
Buffer::Handle fetchXml(UrlInfo::Handle url, GenApi::IPort* port);

Buffer::Handle readCachedXml(UrlInfo::Handle url);
Buffer::Handle readXmlFromPort(UrlInfo::Handle url, GenApi::IPort* port);
Buffer::Handle readXmlFromWeb(UrlInfo::Handle url);
Buffer::Handle prepareXml(UrlInfo::Handle url, Buffer::Handle raw);
Buffer::Handle unzipXml(Buffer::Handle archive);
// Writes the cache file (through a temporary file renamed into place); true
// when every byte was written. Never fails the caller: false instead.
bool cacheXml(UrlInfo::Handle url, Buffer::Handle text);

} // namespace Common::Genicam
