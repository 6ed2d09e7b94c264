#pragma once

// Helpers of the GUI tests: a log that keeps its records, and answering modal
// dialogs the way a user would (the test arranges the answer, then runs the
// code that opens one). The application object comes from the test main.

#include "Common/common/log.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include <gtest/gtest.h>

namespace GuiTest {

// Keeps every record written to the process log.
class LogCapture : public Common::Log::Output
{
public:
    struct Record
    {
        int level;
        QString text;
    };

    static std::shared_ptr<LogCapture> install()
    {
        auto capture = std::make_shared<LogCapture>();
        auto log = Common::Log::instance();
        if (!log) {
            log = std::make_shared<Common::Log>();
            Common::Log::setInstance(log);
        }
        log->addOutput(capture);
        return capture;
    }

    void write(const Common::Log::Message& message) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        records.push_back({message.level, QString::fromUtf8(message.text.c_str())});
    }

    std::vector<Record> all() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return records;
    }

    bool contains(int level, const QString& text) const
    {
        for (const Record& r : all())
            if (r.level == level && r.text == text)
                return true;
        return false;
    }

    QStringList texts(int level) const
    {
        QStringList out;
        for (const Record& r : all())
            if (r.level == level)
                out << r.text;
        return out;
    }

private:
    mutable std::mutex mutex;
    std::vector<Record> records;
};

// Calls `action` with the next modal dialog of type Dialog once it is shown,
// within `waitMs`.
template <typename Dialog = QWidget>
void whenModalShown(std::function<void(Dialog*)> action, int waitMs = 10000)
{
    auto* timer = new QTimer;
    auto tries = std::make_shared<int>(std::max(1, waitMs / 5));
    QObject::connect(timer, &QTimer::timeout, [timer, tries, action] {
        auto* modal = qobject_cast<Dialog*>(QApplication::activeModalWidget());
        if (modal && modal->isVisible()) {
            timer->stop();
            timer->deleteLater();
            action(modal);
        } else if (--*tries == 0) {
            timer->stop();
            timer->deleteLater();
            ADD_FAILURE() << "no such modal dialog was shown";
        }
    });
    timer->start(5);
}

// What a message box showed.
struct SeenBox
{
    bool seen = false;
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
};

// Answers the next message box by clicking `button`, noting what it showed;
// `whileShown`, when given, runs first, to look at the window behind the box.
inline std::shared_ptr<SeenBox> answerNextMessageBox(QMessageBox::StandardButton button = QMessageBox::Ok,
                                                     std::function<void()> whileShown = {})
{
    auto seen = std::make_shared<SeenBox>();
    whenModalShown<QMessageBox>([seen, button, whileShown](QMessageBox* box) {
        if (whileShown)
            whileShown();
        seen->seen = true;
        seen->title = box->windowTitle();
        seen->text = box->text();
        seen->icon = box->icon();
        QAbstractButton* clicked = box->button(button);
        if (!clicked) {
            ADD_FAILURE() << "the message box has no such button";
            box->reject();
            return;
        }
        clicked->click();
    });
    return seen;
}

} // namespace GuiTest
