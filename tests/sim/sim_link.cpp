#include "tests/sim/sim_link.h"

#include <algorithm>
#include <iterator>

namespace CamSim {

Link::Link(std::shared_ptr<Camera> camera) : cam(std::move(camera)) {}

std::vector<Link::Scheduled> Link::itemsOf(Output output, Clock::time_point due)
{
    std::vector<Scheduled> items;
    if (output.byteGap.count() > 0) {
        for (std::size_t i = 0; i + 1 < output.bytes.size(); ++i, due += output.byteGap)
            items.push_back(Scheduled{output.bytes.substr(i, 1), due, false, std::nullopt, output.baudRate});
        output.bytes.erase(0, output.bytes.empty() ? 0 : output.bytes.size() - 1);
    }
    items.push_back(
        Scheduled{std::move(output.bytes), due, output.endless, std::move(output.deferred), output.baudRate});
    return items;
}

void Link::hostWrite(std::string_view bytes, int hostBaudRate, Clock::time_point now)
{
    // A camera interrupted by a new command stops streaming its endless answer.
    for (Scheduled& item : queue)
        item.endless = false;
    const bool behindPutOff = std::any_of(queue.begin(), queue.end(),
                                          [](const Scheduled& item) { return item.deferred.has_value(); });
    std::vector<Output> outputs = cam->receive(bytes, hostBaudRate, behindPutOff);
    for (Output& output : outputs) {
        // The camera works through its input in order: an answer's own time
        // (a command's delay, a page's line and flash time) starts once the
        // answer before it has gone out, so a page sent behind a late answer
        // is answered that much after it, not together with it.
        Clock::time_point start = now;
        if (!queue.empty())
            start = std::max(start, queue.back().due + output.byteGap);
        const Clock::time_point due = start + output.delay;
        for (Scheduled& item : itemsOf(std::move(output), due))
            queue.push_back(std::move(item));
    }
}

void Link::takeDue(std::string& out, std::size_t maxBytes, Clock::time_point now, int hostBaudRate)
{
    while (!queue.empty() && maxBytes > 0 && queue.front().due <= now) {
        Scheduled& front = queue.front();
        if (front.deferred) {
            // Its turn has come: it acts now, and what it answers takes its
            // place, at once or after the command's own time. What was heard
            // after it, timed while it was still put off, goes out after that
            // answer, each byte still a byte time after the one before.
            const Command command = std::move(*front.deferred);
            const Clock::time_point turn = front.due;
            queue.pop_front();
            Output answer = cam->actDeferred(command);
            const auto gap = answer.byteGap;
            const Clock::time_point acted = turn + std::chrono::duration_cast<Clock::duration>(answer.delay);
            std::vector<Scheduled> items = itemsOf(std::move(answer), acted);
            const std::size_t count = items.size();
            queue.insert(queue.begin(), std::make_move_iterator(items.begin()),
                         std::make_move_iterator(items.end()));
            Clock::time_point last = queue[count - 1].due;
            for (auto later = queue.begin() + static_cast<std::ptrdiff_t>(count); later != queue.end(); ++later) {
                later->due = std::max(later->due, last + gap);
                last = later->due;
            }
            continue;
        }
        if (!front.bytes.empty()) {
            const std::size_t n = std::min(maxBytes, front.bytes.size());
            // Sent at the camera's rate as it goes out, unless it answers a
            // change of that rate.
            const int sentAt = front.baudRate != 0 ? front.baudRate : cam->baudRate();
            if (hostBaudRate != 0 && sentAt != hostBaudRate) {
                const std::string_view sent = std::string_view(front.bytes).substr(0, n);
                out +=
                    cam->faults().garbleLikeAnswers ? garbledLikeAnswers(sent, garbledSoFar) : garbled(sent);
                garbledSoFar += n;
            } else
                out.append(front.bytes, 0, n);
            front.bytes.erase(0, n);
            maxBytes -= n;
            continue;
        }
        if (front.endless && cam->faults().endless)
            return;
        queue.pop_front();
    }
}

bool Link::streaming(Clock::time_point now)
{
    if (queue.empty())
        return false;
    const Scheduled& front = queue.front();
    if (front.due > now || !front.bytes.empty() || !front.endless)
        return false;
    if (cam->faults().endless)
        return true;
    queue.pop_front();
    return false;
}

std::optional<Link::Clock::time_point> Link::nextDue() const
{
    if (queue.empty())
        return std::nullopt;
    return queue.front().due;
}

} // namespace CamSim
