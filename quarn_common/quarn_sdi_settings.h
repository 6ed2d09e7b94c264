#pragma once

// Settings of the HD SDI cameras that the camera library and the SDI control
// program share. No state: any thread may call these at once.
//
// SdiSettings is the SDI control panel's record of everything it knows of the
// selected camera: one panel owns it by value on the GUI thread, fills it
// from the camera's "gcp" reply and changes single fields after each
// acknowledged command. Nothing else keeps a copy.

#include <QMap>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace QuarnCommon {

// Name of an SDI camera's video-format number (0 to 38), as the camera's
// "vid" setting, the flash page maps and the user know it. Logs and throws
// "Invalid video format (<n>)" for any other number.
QString videoFormatName(int videoFormat);

// Name of a 4K SDI camera's video-format number (0 to 17). Logs and throws
// "Invalid video format." for any other number.
QString videoFormatName4K(unsigned int format);

// One ranged camera setting as the camera reports it: value, minimum, maximum.
struct SettingRange
{
    SettingRange() = default;
    // The value comes first, as the camera reports it.
    SettingRange(int value, int minimum, int maximum) : minimum(minimum), maximum(maximum), value(value) {}

    std::int32_t minimum = 0;
    std::int32_t maximum = 0;
    std::int32_t value = 0;
};

class SdiSettings
{
public:
    // Hexadecimal digits of a name-slot argument ("rnm", "onm"): 2 on 4K
    // models from firmware version 2, else 1.
    int nameSlotDigits() const;
    // Frame rate of `vid` read as an HD video-format number; logs and throws
    // "Invalid video format (<n>)" above 38.
    double frameRate() const;

    bool connected = false; // a complete read of the camera succeeded
    QString model;
    QString serialNumber;
    std::uint32_t firmwareVersion = 0;
    std::uint32_t vid = 0;
    bool raw = false;
    bool pin = false;
    QMap<int, int> colorMatrix; // "crr" .. "cbb" as 0 .. 8
    SettingRange sat;
    QMap<int, int> colorOffsets; // 0 red, 1 green, 2 blue
    SettingRange agn;            // "agn", or "iso" on 4K models
    SettingRange dgn;
    SettingRange adc;
    SettingRange rmp;
    std::uint32_t aex = 0;
    SettingRange exp; // "exp", or "ex1" on 4K models
    std::uint32_t aep = 0;
    SettingRange aet;
    SettingRange amn;
    SettingRange amx;
    SettingRange adn;
    SettingRange adx;
    SettingRange aan;
    SettingRange aax;
    SettingRange aea;
    SettingRange aes;
    SettingRange zpx;
    SettingRange zpy;
    SettingRange aza;
    SettingRange fgm;
    SettingRange bgm;
    SettingRange bgl;
    SettingRange lut;
    SettingRange rgl;
    SettingRange ovr;
    SettingRange ndr;
    SettingRange wht;
    SettingRange blk;
    SettingRange knl;
    SettingRange kns;
    bool hlc = false;
    SettingRange hrg;
    bool bpx = false;
    bool bsc = false;
    bool fpn = false;
    bool rfn = false;
    bool pupFactoryDefault = false;
    QStringList profileNames; // name slots 1 to 8
    QStringList lutNames;     // name slots 9 to 12
    QStringList rgbLutNames;  // name slots 13 to 18, 4K models only
    std::uint32_t pup = 0;
    bool twb = false;
    SettingRange tws;
    SettingRange syn;
    bool abl = false;
    SettingRange bbl;
    std::uint32_t hdr = 0;
    SettingRange ex2;
    SettingRange pv2;
    SettingRange hst;
    SettingRange ovl;
    SettingRange sys;
    SettingRange spx;
    SettingRange spy;
    SettingRange ape;
    SettingRange fst;
    std::uint32_t exd = 0;
    SettingRange exf;
    SettingRange ef2;
    SettingRange fpk;
    SettingRange shp;
    SettingRange feo;
    std::uint32_t itu = 0;
};

} // namespace QuarnCommon
