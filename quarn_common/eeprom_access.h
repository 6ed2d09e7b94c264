#pragma once

#include "Common/common/buffer.h"
#include "quarn_common/camera_port.h"

#include <QString>
#include <QtGlobal>

#include <cstdint>
#include <memory>
#include <set>
#include <vector>

class QStatusBar;

namespace QuarnCommon {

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

    EEPROMAccess(const EEPROMAccess&) = delete;
    EEPROMAccess& operator=(const EEPROMAccess&) = delete;
    virtual ~EEPROMAccess();

    virtual QString readSerialNumber();
    virtual void resetSerialNumber(QString serialNumber);
    // Steps of a firmware update; families without the step do nothing.
    virtual void writeLocalXmlFileName(QString location);
    virtual void setFirmwareUpdateFlag();
    virtual quint8 readVersion();
    virtual void resetUserSetNames();
    virtual quint32 defectiveRowCapacity();
    virtual quint32 defectiveColumnCapacity();
    virtual void readBadPixelMap(std::vector<PixelCoordinate>& map);
    virtual void writeBadPixelMap(const std::vector<PixelCoordinate>& map,
                                  const std::set<std::uint32_t>* defectiveColumns,
                                  const std::set<std::uint32_t>* defectiveRows);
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

protected:
    EEPROMAccess(CameraPort::Handle port, QStatusBar* statusBar);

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
    void checkRunEnd(const char* verb, quint32 startPage, quint32 count, Origin origin) const;
    void checkReadPages(quint32 startPage, quint32 count, Origin origin) const;
    void checkWritePage(quint32 page, const Common::Buffer& data, Origin origin) const;
    void checkWritePages(quint32 startPage, quint32 count, const Common::Buffer& data, Origin origin) const;
    void readWordsByCommands(quint32 startPage, quint32 count, Common::Buffer& target);
    void writeWordsByCommands(quint32 startPage, quint32 count, Common::Buffer& data);
    void verifyPages(quint32 startPage, quint32 count, bool single, const BufferPtr& data, Origin origin);
};

} // namespace QuarnCommon

// The calling family's source file and line, for failure records.
#define EEPROM_ORIGIN (QuarnCommon::EEPROMAccess::Origin{__FILE__, __LINE__})
