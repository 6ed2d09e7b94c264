#pragma once

// Values the cameras' firmware shares with these tools. Each is defined here
// once and used by the product, the simulated cameras and the firmware-file
// fixture generator alike. Real cameras need their real values: a build for
// real hardware replaces the numbers and names in this file, nothing else.

#include <cstdint>

namespace QuarnCommon {
namespace Constants {

// ---------------------------------------------------------------------------
// Model names. Each is the product word, one blank and a model code. The
// markers below are fragments of the codes; the model tests look for them, so
// any name added must keep the rules noted at each marker.

inline constexpr const char* kProductWord = "Quarn";

// Camera Link 2M (ids 32, 33, 37), 4M (64, 65, 66), 12M (192, 193).
inline constexpr const char* kModelCameraLink2M = "Quarn CL-2M";
inline constexpr const char* kModelCameraLink2MC = "Quarn CL-2M-C";
inline constexpr const char* kModelCameraLink2MCC = "Quarn CL-2M-CC";
inline constexpr const char* kModelCameraLink4M = "Quarn CL-4M";
inline constexpr const char* kModelCameraLink4MC = "Quarn CL-4M-C";
inline constexpr const char* kModelCameraLink4MCC = "Quarn CL-4M-CC";
inline constexpr const char* kModelCameraLink12M = "Quarn CL-12M";
inline constexpr const char* kModelCameraLink12MC = "Quarn CL-12M-C";

// CoaXPress 2M (ids 38, 39, 40), 4M (67, 68, 69), 12M (194, 195, 197).
inline constexpr const char* kModelCxp2M = "Quarn CXP-2M";
inline constexpr const char* kModelCxp2MC = "Quarn CXP-2M-C";
inline constexpr const char* kModelCxp2MCC = "Quarn CXP-2M-CC";
inline constexpr const char* kModelCxp4M = "Quarn CXP-4M";
inline constexpr const char* kModelCxp4MC = "Quarn CXP-4M-C";
inline constexpr const char* kModelCxp4MCC = "Quarn CXP-4M-CC";
inline constexpr const char* kModelCxp12M = "Quarn CXP-12M";
inline constexpr const char* kModelCxp12MC = "Quarn CXP-12M-C";
inline constexpr const char* kModelCxp12MCC = "Quarn CXP-12M-CC";

// 2K SDI: three variants. The base name's id depends on serial number and
// firmware version; the older-series ("-G1") and newer-series ("-ENR") names
// fix it. The first variant is also reported with a lower-case "k".
inline constexpr const char* kModelSdi2K = "Quarn SDI-2K";           // 34 or 41
inline constexpr const char* kModelSdi2KC = "Quarn SDI-2K-C";        // 35 or 42
inline constexpr const char* kModelSdi2KX = "Quarn SDI-2K-X";        // 36 or 43
inline constexpr const char* kModelSdi2KOld = "Quarn SDI-2K-G1";     // 34
inline constexpr const char* kModelSdi2KCOld = "Quarn SDI-2K-C-G1";  // 35
inline constexpr const char* kModelSdi2KXOld = "Quarn SDI-2K-X-G1";  // 36
inline constexpr const char* kModelSdi2KNew = "Quarn SDI-2K-ENR";    // 41
inline constexpr const char* kModelSdi2KCNew = "Quarn SDI-2K-C-ENR"; // 42
inline constexpr const char* kModelSdi2KXNew = "Quarn SDI-2K-X-ENR"; // 43
inline constexpr const char* kModelSdi2KLower = "Quarn SDI-2k";      // 34

// 4K SDI (id 198).
inline constexpr const char* kModelSdi4K = "Quarn SDI-4K";

// Markers.
// In the upper-cased name of every SDI model (2K and 4K), no other.
inline constexpr const char* kMarkerSdi = "SDI";
// In the upper-cased name of every 2K SDI model, no other.
inline constexpr const char* kMarker2K = "2K";
// The same marker as the 2K SDI models write it in their second form.
inline constexpr const char* kMarker2KLower = "2k";
// In the upper-cased names of both 2M groups; part of the 12M marker.
inline constexpr const char* kMarker2M = "2M";
// Case-sensitive, in both 4M groups only.
inline constexpr const char* kMarker4M = "4M";
// Case-sensitive, in both 12M groups only.
inline constexpr const char* kMarker12M = "12M";
// Case-sensitive, in the 4K SDI name only; the first of the three 4K markers.
inline constexpr const char* kMarker4KSdi = "SDI-4K";
// The two further 4K SDI variants the control program knows.
inline constexpr const char* kMarker4KSdiVariant2 = "SDI-UHD";
inline constexpr const char* kMarker4KSdiVariant3 = "SDI-DCI";
// In the upper-cased names of the newer-series 2K SDI models only.
inline constexpr const char* kMarkerNewSdi = "ENR";
// Case-sensitive, carried by one variant of the Camera Link and CoaXPress models.
inline constexpr const char* kMarkerCc = "CC";

// ---------------------------------------------------------------------------
// Flash page protocol: the CRC register's preset for every page frame.
inline constexpr std::uint32_t kFlashPageCrcSeed = 0x5A17C3E9u;
// Written to the CoaXPress flash-access register to open flash access.
inline constexpr std::uint32_t kFlashAccessGuardWord = 0x464C5348u;

// ---------------------------------------------------------------------------
// Hidden EEPROM mode: the access code (8 decimal digits) sent with the mode's
// first command word, and the word that opens the CoaXPress EEPROM window.
inline constexpr const char* kEepromAccessCode = "40671358";
inline constexpr std::uint32_t kEepromEnableWord = 0x45455052u;

// ---------------------------------------------------------------------------
// Firmware files: the two polynomials (reflected form) of the file's pair of
// table-driven CRC-32 checksums.
inline constexpr std::uint32_t kFirmwareChecksumPolynomialA = 0xEDB88320u;
inline constexpr std::uint32_t kFirmwareChecksumPolynomialB = 0x82F63B78u;

} // namespace Constants
} // namespace QuarnCommon
