#include "Common/common/common_genicam.h"

#include "Common/common/aligned_memory.h"
#include "Common/common/general_exception.h"
#include "Common/common/log.h"
#include "Common/common/system.h"
#include "Common/common/timestamp.h"
#include "Common/common/zip_reader.h"
#include "platform/genapi.h"
#include "platform/regular_file.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringList>
#include <QTimer>
#include <QUrl>

#include <cmath>
#include <cstring>
#include <list>

namespace Common::Genicam {

namespace {

constexpr double kWebWaitSeconds = 5.0;
// What Qt's network thread may hold of a reply body before this thread has
// taken it.
constexpr std::size_t kWebReadBufferSize = 1024 * 1024;

[[noreturn]] void throwTooBig(uint64_t size, const char* file, int line)
{
    throwError(QStringLiteral("The XML file is too big. Maximum size: %1. File size: %2")
                   .arg(static_cast<qulonglong>(kMaxXmlSize))
                   .arg(static_cast<qulonglong>(size)),
               file, line);
}
#define THROW_TOO_BIG(size) throwTooBig((size), __FILE__, __LINE__)

uint32_t toUnsigned(const QString& text, int base)
{
    bool ok = false;
    const uint32_t value = text.toUInt(&ok, base);
    return ok ? value : 0;
}

// The cache file of a record, or empty when its name may not be cached.
QString cacheFileName(const UrlInfo& url)
{
    if (!isCacheableName(url.fileBaseName))
        return {};
    const QString folder = cacheFolder();
    if (folder.isEmpty())
        return {};
    return QStringLiteral("%1/%2.xml").arg(folder, url.fileBaseName);
}

Buffer::Handle newBuffer(std::size_t size)
{
    Buffer::Handle buffer = Buffer::create(size);
    if (!buffer)
        COMMON_THROW(QStringLiteral("Out of memory"));
    return buffer;
}

// A buffer of `size` bytes (below 2^31) whose bytes are taken at once, so that
// a heap without room for them fails as one "Out of memory" like the buffer.
Buffer::Handle newBufferWithBytes(std::size_t size)
{
    auto* bytes = static_cast<uint8_t*>(alignedAlloc(static_cast<int>(size)));
    if (!bytes)
        COMMON_THROW(QStringLiteral("Out of memory"));
    return Buffer::Handle(new Buffer(bytes, size), [bytes](Buffer* carrier) {
        delete carrier;
        alignedFree(bytes);
    });
}

} // namespace

QString UrlInfo::webUrl() const
{
    if (urlType != 1)
        return {};
    QString url = QStringLiteral("http://");
    if (!host.isEmpty())
        url += host + QLatin1Char('/');
    if (!path.isEmpty())
        url += path + QLatin1Char('/');
    url += fileBaseName;
    if (fileType == 0)
        url += QStringLiteral(".xml");
    else if (fileType == 1)
        url += QStringLiteral(".zip");
    return url;
}

void checkInstalled(unsigned major, unsigned minor)
{
    try {
        const QByteArray name = QStringLiteral("GENICAM_ROOT_V%1_%2").arg(major).arg(minor).toLatin1();
        const QString value = QString::fromLocal8Bit(qgetenv(name.constData()));
        if (value.isEmpty())
            COMMON_THROW(QStringLiteral("not installed"));
        if (!QFileInfo(value).isDir())
            COMMON_THROW(QStringLiteral("not properly installed"));
    } catch (const GeneralException& e) {
        COMMON_THROW(
            QStringLiteral("GenICam %1.%2 %3").arg(major).arg(minor).arg(QString::fromUtf8(e.message())));
    }
}

UrlInfo::Handle parseUrl(QString location)
{
    auto url = std::make_shared<UrlInfo>();
    QString fileName;
    QString query;
    if (location.startsWith(QStringLiteral("local:"), Qt::CaseInsensitive)) {
        url->urlType = 0;
        location.remove(QStringLiteral("local:"), Qt::CaseInsensitive);
        location.remove(QStringLiteral("///"));
        const QStringList parts = location.split(QLatin1Char('?'), Qt::KeepEmptyParts);
        if (parts.size() == 2)
            query = parts[1];
        const QStringList fields = parts[0].split(QLatin1Char(';'), Qt::KeepEmptyParts);
        if (fields.size() == 3) {
            fileName = fields[0];
            url->address = toUnsigned(fields[1], 16);
            url->length = toUnsigned(fields[2], 16);
        }
    } else if (location.startsWith(QStringLiteral("http://"), Qt::CaseInsensitive)) {
        url->urlType = 1;
        location.remove(QStringLiteral("http://"), Qt::CaseInsensitive);
        const QStringList parts = location.split(QLatin1Char('?'), Qt::KeepEmptyParts);
        if (parts.size() == 2)
            query = parts[1];
        const QString& rest = parts[0];
        const int first = rest.indexOf(QLatin1Char('/'));
        const int last = rest.lastIndexOf(QLatin1Char('/'));
        url->host = first < 0 ? rest : rest.left(first);
        if (last > first)
            url->path = rest.mid(first + 1, last - first - 1);
        fileName = last < 0 ? rest : rest.mid(last + 1);
    }

    if (!fileName.isEmpty()) {
        // A name from the camera may carry folders in either style.
        const int folderEnd =
            std::max(fileName.lastIndexOf(QLatin1Char('/')), fileName.lastIndexOf(QLatin1Char('\\')));
        const QString name = fileName.mid(folderEnd + 1);
        const int dot = name.lastIndexOf(QLatin1Char('.'));
        url->fileBaseName = dot < 0 ? name : name.left(dot);
        url->fileSuffix = dot < 0 ? QString() : name.mid(dot + 1);
        if (url->fileSuffix == QStringLiteral("xml"))
            url->fileType = 0;
        else if (url->fileSuffix == QStringLiteral("zip"))
            url->fileType = 1;
    }

    if (!query.isEmpty()) {
        const QStringList pair = query.split(QLatin1Char('='), Qt::KeepEmptyParts);
        if (pair.size() == 2) {
            const QStringList numbers = pair[1].split(QLatin1Char('.'), Qt::KeepEmptyParts);
            if (numbers.size() == 3) {
                url->schemaMajor = toUnsigned(numbers[0], 10);
                url->schemaMinor = toUnsigned(numbers[1], 10);
                url->schemaSubMinor = toUnsigned(numbers[2], 10);
            }
        }
    }
    return url;
}

QString cacheFolder()
{
    const QString folder = QString::fromLocal8Bit(qgetenv("GENICAM_CACHE_V2_4"));
    if (!folder.isEmpty())
        return folder;
    return QString::fromUtf8(userFolder().c_str());
}

bool isCacheableName(const QString& baseName)
{
    if (baseName.isEmpty() || baseName == QStringLiteral(".") || baseName == QStringLiteral(".."))
        return false;
    for (const QChar c : baseName) {
        const char16_t u = c.unicode();
        const bool allowed = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') ||
                             u == '-' || u == '_' || u == '.';
        if (!allowed)
            return false;
    }
    return true;
}

Buffer::Handle getXml(UrlInfo::Handle url, GenApi::IPort* port, bool* fetched)
{
    if (!url)
        COMMON_THROW(QStringLiteral("Invalid URL handle"));
    if (fetched)
        *fetched = false;
    try {
        return readCachedXml(url);
    } catch (...) {
        // Already logged; a miss means fetching the description.
    }
    if (fetched)
        *fetched = true;
    return fetchXml(url, port);
}

Buffer::Handle fetchXml(UrlInfo::Handle url, GenApi::IPort* port)
{
    if (!url)
        COMMON_THROW(QStringLiteral("Invalid URL handle"));
    switch (url->urlType) {
    case 1:
        return readXmlFromWeb(url);
    case 0:
        return readXmlFromPort(url, port);
    default:
        COMMON_THROW(QStringLiteral("Unsupported Url type"));
    }
}

Buffer::Handle readCachedXml(UrlInfo::Handle url)
{
    if (!url)
        COMMON_THROW(QStringLiteral("Invalid URL handle"));
    QString fileName;
    try {
        fileName = cacheFileName(*url);
    } catch (...) {
        // No cache folder: a miss like any other.
    }
    // Only a regular file is read: a link or a FIFO with the file's name is
    // a miss and left alone.
    std::string bytes;
    uint64_t size = 0;
    const Platform::FileRead read = fileName.isEmpty()
                                        ? Platform::FileRead::NotFound
                                        : Platform::readRegularFile(QFile::encodeName(fileName).toStdString(),
                                                                    kMaxXmlSize + 1, bytes, size);
    if (read == Platform::FileRead::NotFound)
        COMMON_THROW(QStringLiteral("Can't open cached XML file"));
    if (read == Platform::FileRead::TooBig)
        THROW_TOO_BIG(size);
    if (read == Platform::FileRead::ReadFailed)
        COMMON_THROW(QStringLiteral("Can't read cached XML file"));
    Buffer::Handle raw = newBuffer(bytes.size());
    if (!bytes.empty())
        std::memcpy(raw->data(), bytes.data(), bytes.size());
    // The cache holds prepared XML text, also for a zipped description.
    auto asText = std::make_shared<UrlInfo>(*url);
    if (asText->fileType == 1)
        asText->fileType = 0;
    return prepareXml(asText, raw);
}

Buffer::Handle readXmlFromPort(UrlInfo::Handle url, GenApi::IPort* port)
{
    if (!url)
        COMMON_THROW(QStringLiteral("Invalid URL handle"));
    if (!port)
        COMMON_THROW(QStringLiteral("Invalid port handle"));
    // The length comes from the camera.
    if (url->length > kMaxXmlSize)
        THROW_TOO_BIG(url->length);
    if (url->length == 0)
        COMMON_THROW(QStringLiteral("Empty Xml file"));
    Buffer::Handle raw = newBuffer(url->length);
    port->Read(raw->data(), static_cast<int64_t>(url->address), static_cast<int64_t>(url->length));
    return prepareXml(url, raw);
}

Buffer::Handle readXmlFromWeb(UrlInfo::Handle url)
{
    if (!url)
        COMMON_THROW(QStringLiteral("Invalid URL handle"));
    if (!QCoreApplication::instance())
        COMMON_THROW(QStringLiteral("Can't retrieve Xml file from web host"));
    const QString failure = QStringLiteral("Failed to retrieve Xml file from web host \"%1\"").arg(url->host);

    // Makes sure this thread has an event dispatcher (a thread Qt did not
    // start has none until an event loop is made on it).
    QEventLoop waiter;
    QNetworkAccessManager manager;
    QNetworkRequest request{QUrl(url->webUrl())};
    // A redirection is an answer of its own, never followed.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    std::unique_ptr<QNetworkReply> reply(manager.get(request));
    // Qt's network thread buffers a body as fast as it comes unless told
    // otherwise; with a bounded buffer that this loop drains, no more than
    // the limit and one buffer are ever held.
    reply->setReadBufferSize(static_cast<qint64>(kWebReadBufferSize));

    // Wakes each round of the wait by the deadline at the latest; every
    // reply event wakes it earlier.
    Stopwatch watch;
    QTimer deadline;
    deadline.setSingleShot(true);
    QByteArray body;
    // Takes what has arrived, at most one byte past the limit; fails at a
    // declared or received size past it.
    auto take = [&] {
        bool known = false;
        const qulonglong declared = reply->header(QNetworkRequest::ContentLengthHeader).toULongLong(&known);
        if (known && declared > kMaxXmlSize) {
            reply->abort();
            THROW_TOO_BIG(declared);
        }
        body.append(reply->read(static_cast<qint64>(kMaxXmlSize) + 1 - body.size()));
        if (static_cast<uint64_t>(body.size()) > kMaxXmlSize) {
            reply->abort();
            THROW_TOO_BIG(static_cast<uint64_t>(body.size()));
        }
    };
    while (!reply->isFinished() && watch.elapsedSeconds() < kWebWaitSeconds) {
        const double remainingMs = (kWebWaitSeconds - watch.elapsedSeconds()) * 1000.0;
        deadline.start(static_cast<int>(std::ceil(remainingMs)) + 1);
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        take();
    }
    if (!reply->isFinished())
        COMMON_THROW(failure);
    take();

    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError || status < 200 || status > 299) {
        COMMON_LOG(7, QStringLiteral("GenICam: web host \"%1\" answered HTTP status %2 (%3)")
                          .arg(url->host)
                          .arg(status)
                          .arg(reply->errorString()));
        COMMON_THROW(failure);
    }
    reply.reset();

    Buffer::Handle raw = newBuffer(static_cast<std::size_t>(body.size()));
    if (!body.isEmpty())
        std::memcpy(raw->data(), body.constData(), static_cast<std::size_t>(body.size()));
    return prepareXml(url, raw);
}

Buffer::Handle prepareXml(UrlInfo::Handle url, Buffer::Handle raw)
{
    if (!url)
        COMMON_THROW(QStringLiteral("Invalid URL handle"));
    if (!raw)
        COMMON_THROW(QStringLiteral("Invalid Xml file handle"));
    if (url->fileType == 1)
        return unzipXml(raw);
    if (url->fileType != 0)
        COMMON_THROW(QStringLiteral("Can't parse Xml file of unknown type"));
    const uint32_t size = static_cast<uint32_t>(raw->size());
    if (size == 0)
        COMMON_THROW(QStringLiteral("Empty Xml file"));
    if (raw->data()[size - 1] == 0)
        return raw;
    Buffer::Handle text = newBuffer(size + 1u);
    text->zero();
    std::memcpy(text->data(), raw->data(), size);
    return text;
}

Buffer::Handle unzipXml(Buffer::Handle archive)
{
    if (!archive)
        COMMON_THROW(QStringLiteral("Invalid zip file"));
    const ZipReader reader(archive->data(), archive->size());
    std::list<ZipReader::Entry> entries;
    if (!reader.listEntries(entries))
        COMMON_THROW(QStringLiteral("Couldn't find names in ZIP from camera"));
    if (entries.empty())
        COMMON_THROW(QStringLiteral("Couldn't find any names in ZIP from camera"));
    const ZipReader::Entry& first = entries.front();
    // The declared size is the archive's word: bound it before taking memory.
    if (first.uncompressedSize > kMaxXmlSize)
        THROW_TOO_BIG(first.uncompressedSize);
    if (first.uncompressedSize == 0)
        COMMON_THROW(QStringLiteral("Empty Xml file"));
    const std::size_t size = static_cast<std::size_t>(first.uncompressedSize);
    Buffer::Handle text = newBufferWithBytes(size + 1);
    ZipReader::MemorySink sink{text->data(), size};
    if (!reader.extract(first.name, sink, std::string()))
        COMMON_THROW(QStringLiteral("Failed to unzip file"));
    text->data()[size] = 0;
    return text;
}

bool cacheXml(UrlInfo::Handle url, Buffer::Handle text)
{
    if (!url)
        COMMON_THROW(QStringLiteral("Invalid URL handle"));
    if (!text)
        COMMON_THROW(QStringLiteral("Invalid Xml file handle"));
    try {
        const QString fileName = cacheFileName(*url);
        if (fileName.isEmpty())
            return false;
        // Readers see the old file or the whole new one, never half of it;
        // a link or a FIFO with the file's name is left alone.
        return Platform::replaceRegularFile(QFile::encodeName(fileName).toStdString(), text->data(),
                                            text->size());
    } catch (...) {
        // A cache that cannot be written never fails the fetch.
        return false;
    }
}

} // namespace Common::Genicam
