#pragma once
// A notification area that records every shell call the tray icon makes, as one line of text each,
// and lets a test play the notification area's part: whether a host is there, where the pointer
// is, which keys are down, and which messages the icon's hidden window receives.
#include "platform/desktop/notification_area.h"

#include <QIcon>
#include <QPoint>
#include <QString>

#include <functional>
#include <string>
#include <vector>

class RecordingNotificationArea : public pellora::NotificationArea {
public:
    std::vector<std::string> calls;

    // What the notification area answers.
    uint64_t host = 1; // 0: no host, so an add fails
    bool iconThere = false; // an icon was added and not deleted since
    QPoint cursor{0, 0};
    Qt::KeyboardModifiers keys = Qt::NoModifier;
    QString title = QStringLiteral("Pellora");
    QIcon appIcon;
    std::function<void()> onMinimize;
    std::function<void()> onRestore;
    pellora::NotifyIconRecord lastRecord;

    // Calls since the last Take(), and forgets them.
    std::vector<std::string> Take() { return std::exchange(calls, {}); }

    // A message to the icon's hidden window; gives the handler's result.
    intptr_t Send(uint32_t message, uintptr_t wParam = 0, intptr_t lParam = 0)
    {
        pellora::WindowMessage m{message, wParam, lParam, 0};
        if (handler_) handler_(m);
        return m.result;
    }
    // A mouse message for the icon, as the callback carries it.
    void Mouse(uint32_t mouseMessage) { Send(pellora::kTrayCallbackMessage, 0, mouseMessage); }
    bool HasWindow() const { return static_cast<bool>(handler_); }

    uintptr_t CreateMessageWindow(pellora::MessageHandler handler) override
    {
        handler_ = std::move(handler);
        calls.push_back("create window");
        return 42;
    }
    void DestroyMessageWindow(uintptr_t window) override
    {
        handler_ = nullptr;
        calls.push_back("destroy window " + std::to_string(window));
    }
    bool NotifyIcon(pellora::NotifyIconCommand command, const pellora::NotifyIconRecord& record) override
    {
        lastRecord = record;
        bool ok = false;
        std::string name;
        switch (command) {
        case pellora::NotifyIconCommand::Add:
            name = "add";
            ok = host != 0;
            if (ok) iconThere = true;
            break;
        case pellora::NotifyIconCommand::Modify:
            name = "modify";
            ok = iconThere;
            break;
        case pellora::NotifyIconCommand::Delete:
            name = "delete";
            ok = iconThere;
            iconThere = false;
            break;
        }
        std::string flags;
        if (record.flags & pellora::NIF_MESSAGE) flags += "M";
        if (record.flags & pellora::NIF_ICON) flags += "I";
        if (record.flags & pellora::NIF_TIP) flags += "T";
        std::string line = name;
        if (command != pellora::NotifyIconCommand::Delete) line += " " + flags;
        if (record.flags & pellora::NIF_TIP) line += " tip=" + record.tip.toStdString();
        calls.push_back(line);
        return ok;
    }
    uint64_t FindTrayWindow() override
    {
        calls.push_back("find tray");
        return host;
    }
    QPoint CursorPos() override { return cursor; }
    Qt::KeyboardModifiers KeyState() override { return keys; }
    void ShowAppWindow(pellora::ShowCommand command) override
    {
        static const char* const kNames[] = {"hide", "show", "minimize", "restore"};
        calls.push_back(std::string("window ") + kNames[static_cast<int>(command)]);
    }
    QString AppTitle() const override { return title; }
    void SetAppTitle(const QString& value) override
    {
        title = value;
        calls.push_back("title=" + value.toStdString());
    }
    QIcon AppIcon() const override { return appIcon; }
    void SetAppEventHandlers(std::function<void()> minimize, std::function<void()> restore) override
    {
        onMinimize = std::move(minimize);
        onRestore = std::move(restore);
    }

private:
    pellora::MessageHandler handler_;
};
