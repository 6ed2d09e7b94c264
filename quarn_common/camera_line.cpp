#include "quarn_common/camera_line.h"

#include "Common/common/buffer.h"
#include "Common/common/general_exception.h"
#include "quarn_common/camera_port.h"

#include <algorithm>
#include <chrono>
#include <limits>

namespace QuarnCommon {

namespace {

using Clock = std::chrono::steady_clock;

// Bound on the bytes read after a wake-up: ten answers to a bare CR are a
// few bytes each.
constexpr unsigned kMaxCrAnswerBytes = 1024;
// How long the answers owed may take to come in once the first of them has
// come: the camera answers what it heard a byte time apart, a few hundred
// bytes for dozens of lines even on a slow line. Past it the line is not
// taken as in step, and everything stays owed.
constexpr auto kBacklogTime = std::chrono::seconds(10);
// Longest part of an unexpected answer that a failure text shows.
constexpr int kMaxShownAnswer = 32;
// Lines owed are counted without a cap; this only keeps the sum defined.
constexpr std::size_t kCountLimit = std::numeric_limits<std::size_t>::max() / 4;

// How long the line must stay quiet after an answer before it is taken to
// have said all it will: a camera answers a bare CR and "ser" at once, but
// may be slow to.
constexpr unsigned kQuietAfterAnswerMs = 1000;

// Text a camera answers a question with: printable, with a letter or digit,
// never noise.
bool plainText(const QString& text)
{
    bool letterOrDigit = false;
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() >= 0x7f)
            return false;
        letterOrDigit = letterOrDigit || c.isLetterOrNumber();
    }
    return letterOrDigit;
}

std::size_t plus(std::size_t count, std::size_t more)
{
    return std::min(count + more, kCountLimit);
}

unsigned msUntil(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left <= 0 ? 0u : static_cast<unsigned>(std::min<long long>(left, 24LL * 3600 * 1000));
}

QString firstWord(const QString& line)
{
    return line.section(QLatin1Char(' '), 0, 0);
}

QString shortened(QString text)
{
    if (text.size() > kMaxShownAnswer)
        text = text.left(kMaxShownAnswer) + QStringLiteral("...");
    return text;
}

} // namespace

CameraLine::CameraLine(CameraPort& port) : port(port) {}

CameraLine::Exchange::Exchange(CameraLine& line, unsigned timeoutMs, const QString& sent,
                               const QString& shown, bool settleFirst)
    : line(line), locker(line.mutex), sent(sent), timeoutMs(timeoutMs), settled(settleFirst)
{
    if (settleFirst)
        line.settle(timeoutMs, shown.isEmpty() ? (sent.isEmpty() ? QStringLiteral("wake-up")
                                                                 : QLatin1Char('"') + sent + QLatin1Char('"'))
                                               : shown);
    else
        line.port.discardReceived();
}

CameraLine::Exchange::~Exchange()
{
    if (done && (settled || line.owed.lines == 0)) {
        // Answered with nothing owed before it: nothing is still to come.
        Owed next;
        next.crAnswers = extraCrAnswers;
        line.setOwed(next);
    } else if (written) {
        // Not answered; or answered without settling what was owed first,
        // when the answer taken may have been an earlier line's.
        line.setOwed(plusLines(line.owed, 1, sent, timeoutMs));
    }
    // Nothing written: what is owed stays as settling left it.
}

void CameraLine::Exchange::send(const char* data, unsigned length)
{
    line.port.write(data, length, 0);
    written = true;
}

void CameraLine::Exchange::send(const QString& text)
{
    const QByteArray bytes = text.toLatin1();
    send(bytes.constData(), static_cast<unsigned>(bytes.size()));
}

void CameraLine::Exchange::answered(unsigned extraCrAnswers)
{
    done = true;
    this->extraCrAnswers = extraCrAnswers;
}

void CameraLine::setOwed(const Owed& next)
{
    owed = next;
}

CameraLine::Owed CameraLine::plusLines(Owed next, std::size_t lines, const QString& sent, unsigned timeoutMs)
{
    // Answers to a wake-up's extra CRs not read yet are lines like any other.
    next.lines = plus(next.lines, lines + next.crAnswers);
    next.crAnswers = 0;
    const QString word = firstWord(sent);
    if (word == QLatin1String("ser"))
        next.serLines = plus(next.serLines, 1);
    else if (word == QLatin1String("cam"))
        next.camLines = plus(next.camLines, 1);
    next.timeoutMs = timeoutMs;
    next.longestMs = std::max(next.longestMs, timeoutMs);
    return next;
}

bool CameraLine::answersAsItself(const Question& question, const QString& text)
{
    const QString shown = question.command == QLatin1String("ser") ? text.toUpper() : text;
    if (question.expected.isEmpty() || !shown.endsWith(question.expected))
        return false;
    // Noise may come before the text in the same answer (the garbled end of
    // an answer sent at another rate); a letter or digit before it makes it
    // another answer that only ends the same.
    const QStringView before = QStringView(shown).left(shown.size() - question.expected.size());
    return std::none_of(before.begin(), before.end(),
                        [](QChar c) { return c.unicode() < 0x80 && c.isLetterOrNumber(); });
}

bool CameraLine::ownAnswer(const QString& text) const
{
    // This camera's answer to the other kind of question (its serial number
    // while its model name was asked, or the other way round), owed from
    // before: no sign of another camera.
    return (!port.getSerialNumber().isEmpty() && text.toUpper() == port.getSerialNumber().toUpper()) ||
           (!port.getModelName().isEmpty() && text == port.getModelName());
}

void CameraLine::rateChanged()
{
    MutexLocker locker(mutex);
    if (port.getModelName().isEmpty())
        setOwed(Owed());
}

bool CameraLine::question(Question& asked) const
{
    if (!port.getSerialNumber().isEmpty()) {
        asked = Question{QStringLiteral("ser"), port.getSerialNumber().toUpper()};
        return true;
    }
    if (!port.getModelName().isEmpty()) {
        asked = Question{QStringLiteral("cam"), port.getModelName()};
        return true;
    }
    return false;
}

void CameraLine::ask(const Question& question)
{
    port.flush();
    // The bare CR ends whatever the camera's line holds (noise it heard at
    // another rate), so that the question is a line of its own.
    port.writeString(QLatin1Char(CameraPort::kCR) + question.command + QLatin1Char(CameraPort::kCR));
}

void CameraLine::settle(unsigned timeoutMs, const QString& sent)
{
    if (owed.lines == 0) {
        if (owed.crAnswers > 0)
            takeCrAnswers(owed.crAnswers);
        setOwed(Owed());
        port.discardReceived();
        return;
    }
    Question asked;
    if (!question(asked)) {
        drainOwed(timeoutMs);
        return;
    }
    resynchronise(asked, timeoutMs, sent);
}

void CameraLine::takeCrAnswers(unsigned count)
{
    // Read the answers to the extra CRs up to their ACK or NAK, so that the
    // next command does not take one of them for its own; a camera that
    // answered every CR with one byte owes nothing and ends this after one
    // quiet wait.
    unsigned taken = 0;
    try {
        while (count > 0 && taken < kMaxCrAnswerBytes) {
            const char byte = static_cast<char>(*port.read(1, CameraPort::kNextByteTimeoutMs, 0)->data());
            ++taken;
            if (byte == CameraPort::kACK || byte == CameraPort::kNAK)
                --count;
        }
    } catch (const Common::GeneralException&) {
        // Quiet line: nothing more is owed. A broken line shows on the next
        // exchange, which reads it with its own time-out.
    }
}

void CameraLine::drainOwed(unsigned timeoutMs)
{
    // A camera still being identified cannot be asked where its line
    // stands: what it owes is let arrive, each answer within the late
    // line's own time-out, and a line quiet that long owes nothing more.
    const unsigned firstWait = std::max(owed.timeoutMs, timeoutMs);
    const std::size_t lines = owed.lines;
    std::size_t budget = CameraPort::kMaxAnswerBytes;
    for (std::size_t seen = 0; seen < lines; ++seen) {
        QString text;
        char end = 0;
        if (readAnswer(text, end, firstWait, budget) != Read::Answer)
            break;
    }
    setOwed(Owed());
    port.discardReceived();
}

void CameraLine::resynchronise(const Question& question, unsigned timeoutMs, const QString& sent)
{
    bool anyByte = false;
    QString last;
    const Step step = askIntoStep(question, timeoutMs, timeoutMs, anyByte, last);
    if (step == Step::InStep)
        return;
    const QString notSent = QStringLiteral("; %1 not sent").arg(sent);
    if (step == Step::Unfinished)
        CameraPort::fail(port.getPortName() +
                         QStringLiteral(" : Camera's answers to earlier lines did not end") + notSent);
    if (!anyByte) {
        // The camera may still be working on what it owes, and then answers
        // the bare CR and the question too: all of it stays owed.
        CameraPort::fail(
            QStringLiteral("%1 : Camera still owes answers to earlier lines (no answer to \"%2\" "
                           "within %3ms)")
                .arg(port.getPortName(), question.command)
                .arg(timeoutMs) +
            notSent);
    }
    if (step == Step::OtherCamera) {
        // Another camera answered, and whatever was owed has come.
        setOwed(Owed());
        CameraPort::fail(QStringLiteral("%1 : Camera did not answer \"%2\" as itself (\"%3\")")
                             .arg(port.getPortName(), question.command, shortened(last)) +
                         notSent);
    }
    // Answers came, but not the question's: the camera may be slow to give
    // it, and all of it stays owed.
    CameraPort::fail(QStringLiteral("%1 : Camera still owes answers to earlier lines (\"%2\" not answered as "
                                    "itself within %3ms)")
                         .arg(port.getPortName(), question.command)
                         .arg(std::max(timeoutMs, kQuietAfterAnswerMs)) +
                     notSent);
}

CameraLine::Step CameraLine::askIntoStep(const Question& question, unsigned firstWaitMs, unsigned timeoutMs,
                                         bool& anyByte, QString& last)
{
    const Step step = askOnce(question, firstWaitMs, timeoutMs, anyByte, last);
    if (step != Step::QuietAfterOwn)
        return step;
    // Fewer of the camera's answers came than questions were owed: some
    // were lost (heard at another rate, or dropped), or the camera went
    // busy after one of them. Another question must tell which.
    const auto finalStep = [](Step next) { return next == Step::QuietAfterOwn ? Step::Quiet : next; };
    bool confirmed = false;
    Question other;
    if (unownedQuestion(question, other))
        return finalStep(askOnce(other, timeoutMs, timeoutMs, confirmed, last));
    // Questions of both kinds are owed, and a count too high (a question
    // lost) would never be reached: asked once more, the first answer of
    // its kind is taken for its own, as a guess that must then be proven,
    // since answers owed from before may still come after it.
    const Step guessed = askOnce(question, timeoutMs, timeoutMs, confirmed, last, 1);
    if (guessed != Step::InStep)
        return finalStep(guessed);
    // The model name asked for once none is owed any longer (its owed
    // answer came meanwhile) comes after everything owed; without that,
    // the line must stay quiet as long as any line owed was given.
    if (unownedQuestion(question, other))
        return finalStep(askOnce(other, timeoutMs, timeoutMs, confirmed, last));
    if (!quietAfterwards(question, timeoutMs))
        return Step::Quiet;
    setOwed(Owed());
    port.discardReceived();
    return Step::InStep;
}

bool CameraLine::otherQuestion(const Question& question, Question& other) const
{
    if (question.command == QLatin1String("ser") && !port.getModelName().isEmpty()) {
        other = Question{QStringLiteral("cam"), port.getModelName()};
        return true;
    }
    // "cam" is asked only of a camera without a serial number.
    return false;
}

bool CameraLine::unownedQuestion(const Question& asked, Question& other) const
{
    // The other question is only ever "cam".
    return otherQuestion(asked, other) && owed.camLines == 0;
}

CameraLine::Recognised CameraLine::recognise(const Question& question, const QString& text, char end) const
{
    Recognised kind;
    Question other;
    if (end != CameraPort::kACK)
        return kind;
    if (answersAsItself(question, text))
        kind.asked = 1;
    else if (otherQuestion(question, other) && answersAsItself(other, text))
        kind.other = 1;
    return kind;
}

bool CameraLine::quietAfterwards(const Question& question, unsigned timeoutMs)
{
    std::size_t budget = CameraPort::kMaxAnswerBytes;
    QString text;
    char end = 0;
    const unsigned quietMs = std::max({timeoutMs, owed.longestMs, kQuietAfterAnswerMs});
    const Read read = readAnswer(text, end, quietMs, budget);
    if (read == Read::Quiet)
        return true;
    countDown(question, read == Read::Answer ? recognise(question, text, end) : Recognised());
    return false;
}

CameraLine::Step CameraLine::askOnce(const Question& question, unsigned firstWaitMs, unsigned timeoutMs,
                                     bool& anyByte, QString& last, std::size_t setBackTo)
{
    const bool ser = question.command == QLatin1String("ser");
    const std::size_t questions = setBackTo != 0 ? setBackTo : plus(ser ? owed.serLines : owed.camLines, 1);
    // The bare CR and the question are owed from the moment they may have
    // gone out; in step, nothing is.
    setOwed(plusLines(owed, 2, question.command, timeoutMs));
    ask(question);
    Recognised recognised;
    const Step step = readIntoStep(question, questions, firstWaitMs, timeoutMs,
                                   Clock::now() + std::chrono::milliseconds(firstWaitMs) + kBacklogTime,
                                   anyByte, last, recognised);
    if (step == Step::InStep && setBackTo == 0) {
        setOwed(Owed());
        port.discardReceived();
        return step;
    }
    countDown(question, recognised);
    return step;
}

void CameraLine::countDown(const Question& question, const Recognised& recognised)
{
    // Each answer recognised was one question's, and has been read: the
    // count of questions of its kind still owed stays exact.
    Owed still = owed;
    const bool ser = question.command == QLatin1String("ser");
    std::size_t& asked = ser ? still.serLines : still.camLines;
    std::size_t& other = ser ? still.camLines : still.serLines;
    asked -= std::min(asked, recognised.asked);
    other -= std::min(other, recognised.other);
    setOwed(still);
}

CameraLine::Step CameraLine::readIntoStep(const Question& question, std::size_t questions,
                                          unsigned firstWaitMs, unsigned timeoutMs,
                                          Clock::time_point deadline, bool& anyByte, QString& last,
                                          Recognised& recognised)
{
    std::size_t budget = CameraPort::kMaxAnswerBytes;
    recognised = Recognised();
    bool lastRecognised = false;
    bool lastEmpty = false;
    bool otherCamera = false;
    unsigned wait = firstWaitMs;
    for (;;) {
        const unsigned left = msUntil(deadline);
        if (left == 0 || budget == 0)
            return Step::Unfinished;
        QString text;
        char end = 0;
        const Read read = readAnswer(text, end, std::min(wait, left), budget);
        if (read == Read::Quiet) {
            // Cut short by the deadline, the line was not seen quiet.
            if (wait > left && anyByte)
                return Step::Unfinished;
            if (lastRecognised)
                return Step::QuietAfterOwn;
            return otherCamera ? Step::OtherCamera : Step::Quiet;
        }
        anyByte = true;
        // Once one of the question's answers has come, only answers asked
        // at once can follow it: a line quiet that long after it has said
        // all it will.
        wait = std::max(timeoutMs, kQuietAfterAnswerMs);
        // Noise without an end is no answer: what came before it stands.
        if (read == Read::Broken)
            continue;
        const Recognised kind = recognise(question, text, end);
        const bool recognisedNow = kind.asked != 0;
        if (recognisedNow) {
            if (++recognised.asked >= questions)
                return Step::InStep;
        } else {
            last = text;
            recognised.other += kind.other;
        }
        // An answer with text right after an empty one, the last before the
        // line went quiet, answers the question: from another camera, when
        // it is not this one's.
        otherCamera =
            !recognisedNow && lastEmpty && end == CameraPort::kACK && plainText(text) && !ownAnswer(text);
        lastRecognised = recognisedNow;
        lastEmpty = text.isEmpty();
    }
}

CameraLine::Read CameraLine::readAnswer(QString& text, char& end, unsigned firstByteMs, std::size_t& budget)
{
    text.clear();
    bool textCame = false;
    try {
        end = port.readAnswerWithin(&text, true, firstByteMs, budget, textCame);
    } catch (const Common::GeneralException&) {
        end = 0;
    }
    if (end != 0)
        return Read::Answer;
    return textCame ? Read::Broken : Read::Quiet;
}

bool CameraLine::answersAsItselfAt(int baudRate, unsigned waitMs)
{
    MutexLocker locker(mutex);
    try {
        port.setBaudRate(baudRate);
        Question asked;
        if (!question(asked))
            return false;
        const unsigned answerMs = CameraPort::commandTimeout(asked.command);
        const auto window = Clock::now() + std::chrono::milliseconds(waitMs);
        for (;;) {
            bool anyByte = false;
            QString last;
            const unsigned firstWait = std::max(msUntil(window), answerMs);
            if (askIntoStep(asked, firstWait, answerMs, anyByte, last) == Step::InStep)
                return true;
            // Answers that were not the question's: the camera may have
            // heard the question at another rate, as noise, and have changed
            // its rate only as it answered. Asked again within the window.
            if (!anyByte || msUntil(window) == 0)
                return false;
        }
    } catch (const Common::GeneralException&) {
        return false;
    }
}

void CameraLine::sendUnsettled(const QString& command, unsigned waitMs)
{
    MutexLocker locker(mutex);
    try {
        setOwed(plusLines(owed, 2, command, waitMs));
        port.flush();
        port.writeString(QLatin1Char(CameraPort::kCR) + command + QLatin1Char(CameraPort::kCR));
        port.flush();
        // The answers end the camera's line before the port changes its
        // rate; what they say changes nothing, and all of it stays owed.
        std::size_t budget = CameraPort::kMaxAnswerBytes;
        unsigned wait = waitMs;
        for (int answers = 0; answers < 2; ++answers) {
            QString text;
            char end = 0;
            if (readAnswer(text, end, wait, budget) == Read::Quiet)
                break;
            wait = CameraPort::kNextByteTimeoutMs;
        }
    } catch (const Common::GeneralException&) {
        // A line that fails here is one nothing more can be done for.
    }
}

} // namespace QuarnCommon
