#pragma once

// The command line of one serial camera (SDI over RS-232, Camera Link) and
// what it still owes: the lock that every exchange on the line holds, the
// answers that lines sent earlier may still bring, and the ways back into
// step with the camera (settling, resynchronising, finding its rate). Made
// by its CameraPort and used by the port's exchanges, the flash page writer
// and the update's rate changes.
//
// Threads: everything here is guarded by the line's lock, which an Exchange
// holds for its whole length; `owed` changes only in setOwed().
//
// Why a line can be brought back into step: a camera works through what it
// hears one line at a time and answers in that order, each answer ending in
// ACK or NAK, however late. A line whose answer did not come in time is owed
// and may still be answered. Before the next exchange sends anything, the
// camera is asked, after a bare CR that ends whatever noise its line holds,
// a question only it can answer (its serial number, or its model name while
// it has none); its answer comes after every answer owed, and nothing is
// dropped unread meanwhile. An answer whose text is the camera's own serial
// number (noise without letters or digits may come before it in the same
// answer: the garbled end of an answer sent at another rate) is such an
// answer. Every question of that kind still owed brings at most one, so once
// as many have come as are owed with this one, the last was this one's: the
// line is in step. The camera's answers to the other kind of question (its
// model name while its serial number is asked) count down their own kind.
// Fewer come when questions were lost (heard at another rate, or dropped),
// or when the camera went busy after one of them; then the last one that
// came may be an earlier question's, so after the line has been quiet a
// second a question of a kind none of which is owed (the model name) is
// asked, whose answer can only be its own. While both kinds are owed, one
// more question's first answer is taken for its own only once proven so: by
// such a question, once the answers owed of that kind have come, or by the
// line staying quiet after it as long as any line owed was given to answer.
// Nothing that comes before is ever taken for an answer of the exchange or
// a page's verdict; the counts only grow until the line is in step, and a
// count too high costs a quiet wait and a question, never a wrong answer.

#include <QString>

#include <chrono>
#include <cstddef>
#include <mutex>

namespace QuarnCommon {

class CameraPort;

// A lock object owning one recursive mutex: the thread holding it may lock it
// again.
class Mutex
{
public:
    Mutex() = default;
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    void lock() { mutex.lock(); }
    void unlock() { mutex.unlock(); }

private:
    std::recursive_mutex mutex;
};

// Scoped lock over a Mutex; waits without a time limit.
class MutexLocker
{
public:
    explicit MutexLocker(Mutex& mutex) : mutex(mutex) { mutex.lock(); }
    ~MutexLocker() { mutex.unlock(); }
    MutexLocker(const MutexLocker&) = delete;
    MutexLocker& operator=(const MutexLocker&) = delete;

private:
    Mutex& mutex;
};

class CameraLine
{
public:
    // One exchange on the line, framed by whoever sends it: a command, a
    // wake-up, a flash page. It holds the line's lock for its whole length
    // and first brings the line into step with what is owed (settle), then
    // sends; an exchange that ends without its own answer (a time-out, a
    // failed read) leaves its line owed in turn. With nothing owed it only
    // drops input that came before it.
    class Exchange
    {
    public:
        // Takes the lock and settles what is owed; `timeoutMs` is the
        // first-byte time-out of this exchange's answer and `sent` the line
        // it is about to send (a command without its CR, "" for a bare CR),
        // named as `shown` (the command in quotes by default) when it cannot
        // be sent. Fails, with the
        // lock free again and nothing sent, when the camera does not come
        // back in step. Without `settleFirst` nothing is asked first and what
        // is owed stays owed until this exchange has its answer.
        Exchange(CameraLine& line, unsigned timeoutMs, const QString& sent, const QString& shown = QString(),
                 bool settleFirst = true);
        ~Exchange();
        Exchange(const Exchange&) = delete;
        Exchange& operator=(const Exchange&) = delete;

        // Sends this exchange's bytes with the port's write. When the write
        // fails the camera cannot be counted on to have had them, and they
        // are not owed.
        void send(const char* data, unsigned length);
        void send(const QString& text);
        // The end of this exchange's answer has been read; `extraCrAnswers`
        // answers to bare CRs sent along with it (a wake-up's further
        // attempts) are still on their way.
        void answered(unsigned extraCrAnswers = 0);

    private:
        CameraLine& line;
        MutexLocker locker;
        QString sent;
        unsigned timeoutMs;
        bool settled;
        bool written = false;
        bool done = false;
        unsigned extraCrAnswers = 0;
    };

    explicit CameraLine(CameraPort& port);
    CameraLine(const CameraLine&) = delete;
    CameraLine& operator=(const CameraLine&) = delete;

    Mutex& lock() { return mutex; }

    // Whether the camera answers as itself with the port at `baudRate`: a
    // bare CR ends whatever the camera made of bytes sent at another rate,
    // and its serial number must come after every answer owed. Nothing owed
    // is settled first, since answers owed at another rate arrive garbled.
    // Waits up to `waitMs` for a first answer, which a camera still working
    // on an owed command gives late; asks again while answers come that are
    // not the question's (noise, or a camera that changed its rate only as
    // it answered). Leaves the port at that rate; never fails.
    bool answersAsItselfAt(int baudRate, unsigned waitMs);

    // Sends a bare CR and `command` without settling anything first and
    // drops whatever comes back within `waitMs`: for a camera that may be
    // listening at a rate where nothing owed can be read. Never fails.
    void sendUnsettled(const QString& command, unsigned waitMs);

    // The port's rate has changed: answers owed at the old rate can no
    // longer be read as sent. A camera not yet identified cannot be asked
    // where its line stands, and what it owed at a rate it did not answer
    // at is forgotten; an identified one keeps its counts, which a
    // question then settles.
    void rateChanged();

    // Lines owed and not answered yet; for tests and logs.
    std::size_t linesOwed() const { return owed.lines; }

private:
    // What the camera may still send.
    struct Owed
    {
        unsigned crAnswers = 0;   // answers to a wake-up's extra CRs
        std::size_t lines = 0;    // lines sent and not answered
        std::size_t serLines = 0; // of these, "ser" questions
        std::size_t camLines = 0; // of these, "cam" questions
        unsigned timeoutMs = 0;   // first-byte time-out of the latest of them
        unsigned longestMs = 0;   // the longest first-byte time-out of them all
    };
    // What a resynchronisation asks and which answers it recognises.
    struct Question
    {
        QString command;
        QString expected; // upper case for "ser"
    };
    // The camera's own answers read after a question: of the question's
    // kind, and of the other kind (its model name while "ser" was asked),
    // each owed from one question of its kind.
    struct Recognised
    {
        std::size_t asked = 0;
        std::size_t other = 0;
    };
    // How reading answers after a question ended.
    enum class Step
    {
        InStep,        // as many of the camera's answers came as questions were owed
        QuietAfterOwn, // fewer came, and the line went quiet after one of them
        Quiet,         // the line went quiet without it
        OtherCamera,   // it came, from another camera
        Unfinished,    // answers still came when the time or the bytes allowed ran out
    };
    // How one read of an answer ended.
    enum class Read
    {
        Answer, // an answer to its end (ACK or NAK)
        Quiet,  // not one byte in time
        Broken, // bytes, then no end in time or 64 KiB without one
    };

    // The one place that changes what is owed.
    void setOwed(const Owed& next);
    // `owed` and `lines` more lines sent and not answered, the last of them
    // `sent`, awaited `timeoutMs`.
    static Owed plusLines(Owed owed, std::size_t lines, const QString& sent, unsigned timeoutMs);

    void settle(unsigned timeoutMs, const QString& sent);
    void takeCrAnswers(unsigned count);
    // Reads what an unidentified camera owes without asking: answers until
    // as many came as are owed or the line is quiet.
    void drainOwed(unsigned timeoutMs);
    // Asks the question and reads answers until the line is in step; for
    // the exchange that will send `sent`.
    void resynchronise(const Question& question, unsigned timeoutMs, const QString& sent);
    // Asks the question and reads answers until the line is in step, asking
    // once more when fewer of the camera's answers came than were owed
    // (a question lost, or a camera gone busy after an answer, may hide
    // behind an earlier question's answer). In step, nothing is owed and
    // what came after is dropped; otherwise what was asked stays owed. The
    // first answer's first byte is awaited `firstWaitMs`.
    Step askIntoStep(const Question& question, unsigned firstWaitMs, unsigned timeoutMs, bool& anyByte,
                     QString& last);
    // The question of the other kind when none of that kind is owed (the
    // model name after "ser"): its answer, once it comes, can only be its
    // own, and everything owed came before it.
    bool unownedQuestion(const Question& asked, Question& other) const;
    // Whether the line says nothing more for as long as any line owed was
    // given to answer, once an answer was taken for the question's on a
    // count set back; what comes instead is counted, and all stays owed.
    bool quietAfterwards(const Question& question, unsigned timeoutMs);
    // Reads answers after `questions` questions of its kind are owed, the
    // last just asked. The first answer's first byte is awaited
    // `firstWaitMs`, each later one's `timeoutMs`; 64 KiB and `deadline`
    // bound it all. `anyByte` tells whether anything came at all, `last` the
    // last answer that was not the question's.
    Step readIntoStep(const Question& question, std::size_t questions, unsigned firstWaitMs,
                      unsigned timeoutMs, std::chrono::steady_clock::time_point deadline, bool& anyByte,
                      QString& last, Recognised& recognised);
    // Asks the question once and reads what comes (readIntoStep); in step,
    // nothing is owed. Otherwise what it asked is owed too, less the
    // camera's own answers that came, each from its own kind. With
    // `setBackTo`, the line is taken to be in step after that many of the
    // question's answers, whatever is owed: a guess, which then leaves
    // every count as it is, for the caller to prove.
    Step askOnce(const Question& question, unsigned firstWaitMs, unsigned timeoutMs, bool& anyByte,
                 QString& last, std::size_t setBackTo = 0);
    // Which of the camera's own answers an answer ended by `end` is: one to
    // `question`, one to the other kind of question, or neither.
    Recognised recognise(const Question& question, const QString& text, char end) const;
    // Counts the camera's own answers read off what is owed.
    void countDown(const Question& question, const Recognised& recognised);
    // The question of the other kind than `question` (the model name after
    // "ser"), when the camera's answer to it is known.
    bool otherQuestion(const Question& question, Question& other) const;
    Read readAnswer(QString& text, char& end, unsigned firstByteMs, std::size_t& budget);
    bool question(Question& asked) const;
    // Whether an answer's text is the one only this camera gives to
    // `question`, noise before it allowed.
    static bool answersAsItself(const Question& question, const QString& text);
    // Whether `text` is this camera's serial number or model name.
    bool ownAnswer(const QString& text) const;
    void ask(const Question& question);

    CameraPort& port;
    Mutex mutex;
    Owed owed;
};

} // namespace QuarnCommon
