#pragma once

#include "Common/common/buffer.h"
#include "quarn_common/camera_port.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <vector>

class QStatusBar;
class QWidget;
class WaitCursor;

namespace QuarnCommon {

// Eight calibration values of one record of a calibration page; what each
// value means is the bit field of the page record it comes from.
class CalibrationRecord
{
public:
    static constexpr int valueCount = 8;

    // Indices 0 to 7; any other is logged and thrown as "Invalid index".
    qint32 value(int index) const;
    void setValue(int index, qint32 value);
    void clear() { values.fill(0); }

    bool operator==(const CalibrationRecord& other) const { return values == other.values; }
    bool operator!=(const CalibrationRecord& other) const { return !(*this == other); }

private:
    std::array<qint32, valueCount> values{};
};

// Seven calibration values of one Camera Link mode record.
struct CalibrationEntry
{
    static constexpr int valueCount = 7;

    CalibrationEntry() = default;
    // Value k is element k of the list, 0 where the list is shorter.
    explicit CalibrationEntry(const QList<int>& list);

    bool operator==(const CalibrationEntry& other) const { return values == other.values; }
    bool operator!=(const CalibrationEntry& other) const { return !(*this == other); }

    std::array<qint32, valueCount> values{};
};

// Nine 10-bit colour matrix coefficients, row by row.
using ColorMatrix = std::array<int, 9>;

bool colorMatrixDiffers(const ColorMatrix& a, const ColorMatrix& b);

// Everything one family's readSettings reads from the EEPROM and its
// writeSettings writes back: fields common to all families and one group
// per family. A family fills the common fields and its own group; the other
// groups keep what they held. A plain value: a copy shares nothing with its
// source.
struct EEPROMSettings
{
    bool valid = false;
    CameraClass cameraClass = CameraClass::CameraLink;
    QString serialNumber;
    int version = 0;
    bool powerUpFactoryDefault = false;
    int powerUpSet = 0;
    QStringList userSetNames;
    QStringList lutNames;
    std::vector<PixelCoordinate> badPixelMap;

    struct CameraLinkPart
    {
        int page0Value = 0;
        bool page0Marker = false;
        QList<int> adcWord0; // per pixel clock: 30, 36, 40, 48 MHz
        QList<int> adcWord1;
    } cameraLink;

    struct CameraLink12MPart
    {
        QList<QList<CalibrationEntry>> calibrationData; // one list per Camera Link mode 0 to 6
        std::set<std::uint32_t> defectiveColumns;       // counted from 1
        std::set<std::uint32_t> defectiveRows;
        bool page0Flag8 = true;
        bool page0Flag12 = true;
    } cameraLink12M;

    struct SdiPart
    {
        int page0Value = 0;
        bool page0Marker = false;
        QList<int> adcByte0; // bytes of the 11 ADC settings words
        QList<int> adcByte1;
        QList<int> adcByte2;
        ColorMatrix indoorColorMatrix{};
        ColorMatrix outdoorColorMatrix{};
        int indoorSaturation = 0;
        int outdoorSaturation = 0;
    } sdi;

    struct CxpPart
    {
        int page0Value = 0;
        bool page0Marker = false;
        QList<int> adcByte0; // bytes of the 6 ADC settings words
        QList<int> adcByte1;
        QString localXmlFileName;
        QString deviceUserId;
    } cxp;

    struct Cxp12MPart
    {
        QList<CalibrationRecord> calibrationRecords; // value 0 of each: its configuration region
        QString localXmlFileName;
        QString deviceUserId;
    } cxp12M;

    struct Sdi12MPart
    {
        QList<CalibrationRecord> calibrationRecords; // the 5 records of the calibration page
    } sdi12M;
};

// EEPROM reader and writer of one camera, one subclass per camera class.
// Made per operation by create() and held by shared pointer; it keeps a share
// of the camera's port for its whole life. It runs on the caller's thread and
// takes no lock: the port locks single command exchanges only, so a caller
// keeps one camera to one thread while it transfers pages.
class EEPROMAccess
{
public:
    using BufferPtr = std::shared_ptr<Common::Buffer>;

    // Where a failure is reported from: the family's own source and line.
    struct Origin
    {
        const char* file;
        int line;
    };

    static std::shared_ptr<EEPROMAccess> create(CameraPort::Handle port, CameraClass cameraClass,
                                                QStatusBar* statusBar);

    // Shows the save-file dialog of a dump; tests put their own in its place.
    using SaveFileDialog = std::function<QString(QWidget* parent, const QString& caption,
                                                 const QString& proposedFile, const QString& filter)>;
    // Shows a modal warning box (title, text); tests put their own in its place.
    using WarningBox = std::function<void(const QString& title, const QString& text)>;

    EEPROMAccess(const EEPROMAccess&) = delete;
    EEPROMAccess& operator=(const EEPROMAccess&) = delete;
    virtual ~EEPROMAccess();

    // Brings the camera's user sets (and in the 12M families its LUTs and
    // gamma tables) to their defaults. The model name, serial number and
    // firmware version are the camera's; only the SDI family uses them.
    virtual void initializeDefaults(QString model, QString serialNumber, int firmwareVersion) = 0;
    virtual QString readSerialNumber();
    virtual void resetSerialNumber(QString serialNumber);
    // LUT files into the 12M families' EEPROM; other families answer an
    // empty name and write nothing.
    virtual QString loadRawLutFile(QString fileName, unsigned lutNumber);
    virtual QString loadRgbLutFile(QString fileName, unsigned lutNumber);
    // A binary file of whole pages into the EEPROM from `startPage`, read
    // back; families without it do nothing.
    virtual void writeDataFile(QString fileName, quint32 startPage);
    // Steps of a firmware update; families without the step do nothing.
    virtual void writeLocalXmlFileName(QString location);
    virtual void setFirmwareUpdateFlag();
    virtual quint8 readVersion();
    virtual void resetUserSetNames();
    virtual quint32 defectiveRowCapacity();
    virtual quint32 defectiveColumnCapacity();
    // The family's page map: readSettings fills the common fields and the
    // family's own; writeSettings checks the whole record first, then writes
    // the sections that differ from cachedSettings (all when forced or when
    // the cache is not valid) and replaces the cache after the last one.
    virtual void readSettings(EEPROMSettings& settings) = 0;
    virtual void writeSettings(const EEPROMSettings& settings, bool force) = 0;
    // Every page as a line of hexadecimal words in a file the user picks;
    // false when the user cancels the dialog.
    virtual bool dumpToFile(QString name) = 0;
    virtual void readBadPixelMap(std::vector<PixelCoordinate>& map) = 0;
    // Null sets are empty; only the Camera Link 12M family looks at them.
    virtual void writeBadPixelMap(const std::vector<PixelCoordinate>& map,
                                  const std::set<std::uint32_t>* defectiveColumns,
                                  const std::set<std::uint32_t>* defectiveRows) = 0;
    virtual quint32 familyCode() = 0;
    virtual quint32 badPixelCapacity() = 0;

    // Page transfers: whole pages, word i of a page at bytes 4i..4i+3, least
    // significant byte first; a run of pages back to back in ascending order.
    virtual BufferPtr readPage(quint32 page) = 0;
    virtual BufferPtr readPages(quint32 startPage, quint32 count) = 0;
    virtual void writePage(quint32 page, BufferPtr data, bool verify) = 0;
    virtual void writePages(quint32 startPage, quint32 count, BufferPtr data, bool verify) = 0;

    // The hidden EEPROM mode of the camera command protocol, one command each.
    virtual bool enterEepromMode();
    virtual bool exitEepromMode();
    virtual bool resetTransfer();
    virtual void setStartPageAddress(quint32 page);
    virtual void setWritePageCount(quint32 count);
    virtual void setReadDwordCount(quint32 count);
    virtual void writeDword(quint32 word);
    virtual bool commitWrite();
    virtual bool startRead();
    virtual void readDword(quint32* word);

    quint32 pageCount() const { return pageCount_; }
    quint32 dwordsPerPage() const { return dwordsPerPage_; }
    quint32 pageSizeInBytes() const { return dwordsPerPage_ * 4; }
    quint32 badPixelPages() const { return badPixelPages_; }
    quint32 userSetCount() const { return userSetCount_; }
    quint32 firstUserSetPage() const { return firstUserSetPage_; }
    quint32 firmwareUpdateFlagPageCount() const { return firmwareUpdateFlagPageCount_; }
    quint32 localXmlStartPage() const { return localXmlStartPage_; }
    quint32 localXmlPageCount() const { return localXmlPageCount_; }

    void showStatus(QString text);

    static quint32 lutCount() { return 4; }
    static quint32 userSetNameCount() { return 8; }

    // The Camera Link modes and the calibration records of each (Camera
    // Link 12M); a mode above 6 is refused.
    static QString cameraLinkModeName(unsigned mode);
    static unsigned calibrationRecordCount(unsigned mode, unsigned hardwareVersion);
    // The CoaXPress 12M configuration regions 0 to 39; a region without a
    // name (link field 3, or 40 and above) is refused, and is no region.
    static QString cxpConfigRegionName(unsigned region);
    static bool isCxpConfigRegion(unsigned region);

    // Fails for a map that is not strictly ascending by row, then column.
    static void checkBadPixelMapSorted(const std::vector<PixelCoordinate>& map);
    // Also refuses a pixel outside 1 to 65536, or the one whose word is the
    // end marker; writers check with it before anything is written.
    static void checkBadPixelMapForWriting(const std::vector<PixelCoordinate>& map);

    void setSaveFileDialog(SaveFileDialog dialog);
    void setWarningBox(WarningBox box);

    // The record the last successful writeSettings stored.
    EEPROMSettings cachedSettings;

protected:
    EEPROMAccess(CameraPort::Handle port, QStatusBar* statusBar);

    // Holds the wait cursor (or another shape) for a long operation, on the
    // GUI thread only.
    class BusyCursor
    {
    public:
        explicit BusyCursor(Qt::CursorShape shape = Qt::WaitCursor);
        ~BusyCursor();
        BusyCursor(const BusyCursor&) = delete;
        BusyCursor& operator=(const BusyCursor&) = delete;

    private:
        std::unique_ptr<WaitCursor> cursor;
    };

    // Page transfers over the hidden EEPROM mode, with the range and size
    // checks reported from the calling family's source.
    BufferPtr commandReadPage(quint32 page, Origin origin);
    BufferPtr commandReadPages(quint32 startPage, quint32 count, Origin origin);
    void commandWritePage(quint32 page, const BufferPtr& data, bool verify, Origin origin);
    void commandWritePages(quint32 startPage, quint32 count, const BufferPtr& data, bool verify,
                           Origin origin);

    // Page transfers of the CoaXPress families: the register window on a
    // CoaXPress link, the hidden EEPROM mode on a COM port. `windowOpen` is
    // the family's record of the access state it last set on the camera.
    BufferPtr registerReadPage(quint32 page, bool& windowOpen, Origin origin);
    BufferPtr registerReadPages(quint32 startPage, quint32 count, bool& windowOpen, Origin origin);
    void registerWritePage(quint32 page, const BufferPtr& data, bool verify, bool& windowOpen, Origin origin);
    void registerWritePages(quint32 startPage, quint32 count, const BufferPtr& data, bool verify,
                            bool& windowOpen, Origin origin);
    void switchRegisterWindow(bool enable, bool& windowOpen, Origin origin);

    // Bad-pixel maps. The counted list: a count word on page 128, the
    // entries from page 129. The end-marked list: entries from the first
    // word of a region, ended by the marker word unless the region is full.
    void readCountedBadPixelMap(std::vector<PixelCoordinate>& map);
    void writeCountedBadPixelMap(const std::vector<PixelCoordinate>& map, bool verify);
    // Page by page (with one status text), or the whole region in one run.
    void readMarkedBadPixelPages(quint32 firstPage, quint32 pages, const QString& status,
                                 std::vector<PixelCoordinate>& map);
    void readMarkedBadPixelRun(quint32 firstPage, quint32 pages, std::vector<PixelCoordinate>& map);
    void writeMarkedBadPixelMap(const std::vector<PixelCoordinate>& map, quint32 startPage, quint32 pages,
                                const std::set<std::uint32_t>* defectiveColumns,
                                const std::set<std::uint32_t>* defectiveRows);
    // Appends the words of `data` up to the end marker or the capacity;
    // true when the list has ended.
    bool appendMarkedEntries(Common::Buffer& data, std::vector<PixelCoordinate>& map);

    // A RAW LUT file (LUT number 1 to 4) as its name and its 48-page image of
    // 4096 12-bit values; the file is checked whole before anything is
    // written. `announce` shows the SDI 12M loader's status texts.
    struct RawLutImage
    {
        QString name;
        BufferPtr image;
    };
    RawLutImage readRawLutImage(const QString& fileName, unsigned lutNumber, bool announce, Origin origin);
    // Loads user LUTs 1 to 4 from the "<n>_*.lut" files of the LUT folder.
    void initializeLutsFromFolder(bool announce, Origin origin);

    // The dump and the data file, reported from the calling family's source.
    bool dumpPages(const QString& name, Origin origin);
    void writeDataPages(const QString& fileName, quint32 startPage, Origin origin);

    // Prepares user sets 1 to 8 with the command `prepare` gives for each
    // and stores each with "sav <n>".
    void saveUserSets(const std::function<QString(unsigned userSet)>& prepare);
    // The CoaXPress families' box: user sets are not initialised there.
    void showCxpUserSetWarning();

    // Shared steps of the families' page maps (readSettings, writeSettings).
    // User-set names 1 to 8 from `userSetPage` and LUT names 1 to 4 from
    // `lutPage`, one a page; `lutLabel` names a LUT in the status texts.
    void readNamePages(EEPROMSettings& settings, quint32 userSetPage, quint32 lutPage, const char* lutLabel);
    // All eight user-set names, each read back, when forced or when any differs.
    void writeUserSetNamePages(const EEPROMSettings& settings, bool all, quint32 firstPage);
    // The LUT names, each read back: all four when any differs (`wholeList`),
    // else name by name.
    void writeLutNamePages(const EEPROMSettings& settings, bool all, quint32 firstPage, const char* label,
                           bool wholeList);
    // What every family checks: the serial number, the power-up set, the
    // name lists and lengths, the bad-pixel map.
    void checkCommonRecord(const EEPROMSettings& settings, int maxNameLength) const;
    static quint32 pageWord(Common::Buffer& page, size_t index);
    static void setPageWord(Common::Buffer& page, size_t index, quint32 word);
    BufferPtr zeroedPage() const;
    bool writesEverything(bool force) const { return force || !cachedSettings.valid; }
    // Page 0's serial number word and version byte (at `versionOffset`).
    void takeSerialNumberAndVersion(Common::Buffer& page0, unsigned versionOffset, EEPROMSettings& settings);
    // Latin-1 text from byte 0 of a page up to its first zero byte.
    QString readTextPage(quint32 page);
    static QString textOf(Common::Buffer& space);
    // The text's Latin-1 bytes from byte 0 of a zeroed buffer of `size` bytes.
    static BufferPtr textBuffer(const QString& text, quint64 size);
    void writeTextPage(quint32 page, const QString& text, bool verify);
    // The power-up set word: factory default when it is 0 or above 8 (when
    // it is 0 alone with `onlyZeroIsFactory`); written as `factoryWord` then.
    void readPowerUpSet(quint32 page, EEPROMSettings& settings, bool onlyZeroIsFactory = false);
    void writePowerUpSet(quint32 page, const EEPROMSettings& settings, quint32 factoryWord = 15);
    // Word 1 of page 0 of the SDI, Camera Link and CoaXPress families: the
    // 0x1234 marker in bits 0-15, the value's magnitude in bits 16-23 and
    // bit 12 for its sign. The marker shares bit 12 with the sign, so a page
    // with the marker reads negative, as the cameras have always read it.
    static void takePage0Value(quint32 word1, bool& marker, int& value);
    static quint32 page0ValueWord(bool marker, int value);
    static bool powerUpDiffers(const EEPROMSettings& a, const EEPROMSettings& b);
    // True when name `index` of the two lists differs (or one list lacks it).
    static bool nameDiffers(const QStringList& a, const QStringList& b, int index);

    // Checks made on a whole record before its first page is written.
    static quint32 serialNumberWord(const QString& serialNumber);
    static void requireEntries(qsizetype have, qsizetype need, const QString& field);
    // The value must lie in 0 to `maximum` (its bit field).
    static void requireFieldValue(qint64 value, qint64 maximum, const QString& field);

    // The layout version byte of page 0 plus one.
    quint8 readVersionByte(unsigned offset);
    // The local XML location region, written whole with read-back.
    void writeLocalXmlRegion(const QString& location, Origin origin);

    quint32 pageCount_ = 256;
    quint32 dwordsPerPage_ = 8;
    quint32 badPixelPages_ = 32;
    quint32 userSetCount_ = 8;
    quint32 firstUserSetPage_ = 112;
    quint32 firmwareUpdateFlagPageCount_ = 0;
    quint32 localXmlStartPage_ = 0;
    quint32 localXmlPageCount_ = 0;
    CameraPort::Handle port;
    QStatusBar* statusBar = nullptr;
    SaveFileDialog saveFileDialog;
    WarningBox warningBox;

private:
    enum class Path
    {
        Commands,
        Registers
    };
    Path registerPathFor(Origin origin);
    BufferPtr readWindow(Origin origin);
    bool sendHidden(const QString& command, QString* reply = nullptr);
    void checkReadPage(quint32 page, Origin origin) const;
    void checkRunEnd(const char* verb, quint32 startPage, quint64 count, Origin origin) const;
    void checkReadPages(quint32 startPage, quint32 count, Origin origin) const;
    void checkWriteRange(quint32 startPage, quint64 count, Origin origin) const;
    void checkWritePage(quint32 page, const Common::Buffer& data, Origin origin) const;
    void checkWritePages(quint32 startPage, quint32 count, const Common::Buffer& data, Origin origin) const;
    void readWordsByCommands(quint32 startPage, quint32 count, Common::Buffer& target);
    void writeWordsByCommands(quint32 startPage, quint32 count, Common::Buffer& data);
    void verifyPages(quint32 startPage, quint32 count, bool single, const BufferPtr& data, Origin origin);
};

} // namespace QuarnCommon

// The calling family's source file and line, for failure records.
#define EEPROM_ORIGIN (QuarnCommon::EEPROMAccess::Origin{__FILE__, __LINE__})
