// An engine that misbehaves as a real one could on a hostile description,
// for the node map's side of the connection: it answers the load, then on
// the first feature request does what QUARN_ENGINE_STUB says: "abort"
// (dies by a signal), "hang" (never answers, idle), "spin" (never answers,
// working), "flood" (asks for register reads without end), "garbage"
// (answers out of turn), "starved" (idles 1 s, as an engine that a busy
// machine gives no processor, then answers), "chatty" (works without end,
// sending a warning every 20 ms), "deaf_read" (asks to read 900 KiB, then
// reads nothing more); "deaf" reads nothing from the start; "identity"
// answers the identity of a CoaXPress camera (Quarn CXP-4M 22D00001,
// firmware 5) and dies at the first command; "wordy" fails every request
// with a text of a MiB, and "wordy_abort" sends a warning of a MiB and dies.

#include "platform/genapi_engine/wire.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <unistd.h>

using namespace GenApiWire;

namespace {

void answer(Status status, const std::string& text)
{
    std::string payload;
    put32(payload, static_cast<uint32_t>(status));
    send(kEngineFd, Type::Result, payload + text);
}

void answerOk(const std::string& text)
{
    answer(Status::Ok, text);
}

const std::string kLongText(std::size_t(1) << 20, 'W');

} // namespace

int main()
{
    const char* mode = std::getenv("QUARN_ENGINE_STUB");
    const std::string what = mode ? mode : "";
    if (what == "deaf") {
        for (;;)
            pause();
    }
    for (;;) {
        Frame request;
        if (receive(kEngineFd, request) != Received::Ok)
            return 0;
        if (request.type == Type::Load) {
            answerOk({});
            continue;
        }
        if (request.type == Type::Kind) {
            const bool command = request.payload.rfind("Acquisition", 0) == 0;
            answerOk(std::string(1, static_cast<char>(command ? Kind::Command : Kind::String)));
            continue;
        }
        if (what == "starved" && request.type == Type::GetString) {
            usleep(1000000);
            answerOk("22D00001");
            continue;
        }
        if (what == "identity" && request.type == Type::GetString) {
            static const std::map<std::string, std::string> identity{{"DeviceVendorName", "Norvale Inc"},
                                                                     {"DeviceModelName", "Quarn CXP-4M"},
                                                                     {"DeviceID", "22D00001"},
                                                                     {"DeviceFirmwareVersion", "5"}};
            const auto found = identity.find(request.payload);
            answerOk(found == identity.end() ? std::string() : found->second);
            continue;
        }
        if (what == "wordy") {
            answer(Status::Runtime, kLongText);
            continue;
        }
        send(kEngineFd, Type::Complaint, what == "wordy_abort" ? kLongText : "stub: " + what);
        if (what == "abort" || what == "identity" || what == "wordy_abort") {
            std::abort();
        } else if (what == "hang") {
            for (;;)
                pause();
        } else if (what == "spin") {
            for (volatile unsigned long turns = 0;; turns = turns + 1) {
            }
        } else if (what == "chatty") {
            auto next = std::chrono::steady_clock::now();
            for (volatile unsigned long turns = 0;; turns = turns + 1) {
                if (std::chrono::steady_clock::now() < next)
                    continue;
                next += std::chrono::milliseconds(20);
                if (!send(kEngineFd, Type::Complaint, "stub: still working"))
                    return 0;
            }
        } else if (what == "deaf_read") {
            std::string read;
            put64(read, 0x2000);
            put32(read, 900u << 10);
            send(kEngineFd, Type::PortRead, read);
            for (;;)
                pause();
        } else if (what == "flood") {
            for (;;) {
                std::string read;
                put64(read, 0x2000);
                put32(read, 4);
                Frame answer;
                if (!send(kEngineFd, Type::PortRead, read) || receive(kEngineFd, answer) != Received::Ok)
                    return 0;
            }
        } else {
            send(kEngineFd, Type::PortDone, "out of turn");
        }
    }
}
