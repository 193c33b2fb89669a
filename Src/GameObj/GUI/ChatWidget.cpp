/*
 * Shows incoming chat lines in two lists and sends what the local user types. A visible message is
 * formatted once and added to both the history and the recent lines; per-frame updates then expire
 * the recent ones. Typing runs from HandleKey through OpenInput to OnInputComplete, which sends
 * the line and leaves the closing to the next OnInputUpdate. The widgets themselves hold much of
 * the state: visibility tells whether the input or history is open, and item data carries arrival
 * times.
 */
#include "Src/GameObj/GUI/ChatWidget.h"

#include "Engine/Debug/Debug.h"
#include "Engine/Debug/LogText.h"
#include "Engine/Loc/Localizer.h"
#include "Engine/Plat/Input.h"
#include "Engine/Plat/Time.h"
#include "Engine/Sim/Player.h"
#include "Engine/Sound/SoundInterface.h"
#include "Engine/Win/Text.h"

// ------------------------------------------------------- ChatWidget::Data

ChatWidget::Data::Data(GameObjChat& observed)
    : chat(observed), notificationSound(se::Interface::GetSoundPatch(kNotificationSound))
{
    chat.AddObserver(this);
}

ChatWidget::Data::~Data()
{
    // The chat holds a pointer to this observer, so it must be withdrawn before the object goes.
    chat.RemoveObserver(this);
}

void ChatWidget::Data::OnChatMessage(const GameObjChat::Message& message, bool visible)
{
    if (!visible) return;

    // One notification at a time: a burst of lines cuts each off in turn.
    if (notificationChannel.IsValid()) se::Interface::ChannelStop(notificationChannel, 0.0f);
    notificationChannel = se::Interface::ChannelPlay(notificationSound, 1.0f, 0.0f, nullptr, false);

    LocString line;
    ChatWidget::FormatChatLine(message, line);
    // A peer's text: escaped, so it cannot start log lines of its own or reach the terminal.
    dbTracef("GAME -- Chat line: %s", db::EscapeForLog(line.text).c_str());
    history.AddItem(kLineItemType, line.text, UI::TextListBox::NULLITEMDATA, true);
    while (history.GetItemCount() > kMaxHistoryLines) history.DeleteItem(0);
    // The arrival time travels as the row's item data, bit for bit.
    const uint32_t now = Plat::Time::GetTimeMilliseconds();
    recentLines.AddItem(kLineItemType, line.text, static_cast<int32_t>(now), true);
    while (recentLines.GetItemCount() > kMaxRecentLines) recentLines.DeleteItem(0);
    // Only ever turns the list on; hiding it again is left to ShowRecentLines.
    if (!history.GetVisible()) recentLines.SetVisible(true);
}

void ChatWidget::Data::OnLinesUpdate()
{
    const uint32_t now = Plat::Time::GetTimeMilliseconds();
    // The index moves on only when a row stays: deleting row 0 brings the old row 1 to index 0,
    // which must be tested next.
    for (int32_t i = 0; i < recentLines.GetItemCount();) {
        const uint32_t added = static_cast<uint32_t>(recentLines.GetItemData(i));
        const double age = Plat::Time::GetTimeDifference(added, now) / 1000.0;
        // Strictly greater: a line aged 10000 ms gives 10.0 and stays, one aged 10001 ms goes.
        if (age > kLineLifetimeSeconds) {
            recentLines.DeleteItem(i);
        } else {
            ++i;
        }
    }
    // With no rows left this call can only hide the list, so an empty one does not keep taking the
    // pointer.
    if (recentLines.GetItemCount() == 0) ShowRecentLines();
}

void ChatWidget::Data::OnInputUpdate()
{
    if (input.GetCustomData() != 1) return;
    // Clearing the mark makes the close happen once.
    input.SetCustomData(0);
    input.SetVisible(false);
    alliesLabel.SetVisible(false);
    everyoneLabel.SetVisible(false);
}

void ChatWidget::Data::OnInputComplete(bool cancelled, const std::u16string& text)
{
    if (!cancelled) chat.SendChat(allies, text);
    // The box stays visible until the next update, so IsInputOpen is still true and HandleKey
    // refuses the enter press that ended the line instead of reopening the input.
    input.SetCustomData(1);
    input.SetText(u"");
}

void ChatWidget::Data::ShowRecentLines()
{
    recentLines.SetVisible(!history.GetVisible() && recentLines.GetItemCount() > 0);
}

// ------------------------------------------------------------ ChatWidget

ChatWidget::ChatWidget(GameObjChat& chat) : m_data(std::make_unique<Data>(chat)) {}

ChatWidget::~ChatWidget() = default;

void ChatWidget::Bind(UI::Screen* screen, const char* linesName)
{
    // The handlers below capture a reference to the Data owned by this panel, so they must not run
    // after the panel is destroyed.
    Data& d = *m_data;
    if (d.recentLines.Bind(screen, linesName)) {
        if (d.recentLines.GetRect() == UI::Rect2f{0.0f, 1.0f, 0.0f, 1.0f}) d.recentLines.SetRect(kRecentLinesRect);
        d.recentLines.BindUpdate([&d](float) { d.OnLinesUpdate(); });
        // Lines may already be in the list or the history may be open, so visibility is worked out
        // rather than assumed.
        d.ShowRecentLines();
    }
    if (d.input.Bind(screen, kInputName)) {
        d.input.BindUpdate([&d](float) { d.OnInputUpdate(); });
        d.input.BindEditTextComplete(
            [&d](bool cancelled, const std::u16string& text) { d.OnInputComplete(cancelled, text); });
        d.input.SetMaxCharacters(kMaxInputLength);
        d.input.SetVisible(false);
        d.input.SetCustomData(0);
    }
    d.alliesLabel.Bind(screen, kAlliesLabelName);
    d.everyoneLabel.Bind(screen, kEveryoneLabelName);
    d.alliesLabel.SetVisible(false);
    d.everyoneLabel.SetVisible(false);
}

void ChatWidget::BindHistory(UI::Screen* screen, const char* historyName, const char* frameName)
{
    Data& d = *m_data;
    d.history.Bind(screen, historyName);
    d.historyFrame.Bind(screen, frameName);
    d.history.SetVisible(false);
    d.historyFrame.SetVisible(false);
}

void ChatWidget::OpenInput(bool allies)
{
    Data& d = *m_data;
    d.allies = allies;
    d.alliesLabel.SetVisible(allies);
    d.everyoneLabel.SetVisible(!allies);
    d.input.SetText(u"");
    // A close still pending from the last line must not shut the box just opened.
    d.input.SetCustomData(0);
    d.input.SetVisible(true);
    d.input.StartCapturing();
}

void ChatWidget::CloseInput()
{
    Data& d = *m_data;
    // The close mark is left as it is here; OpenInput clears it before the box is used again.
    d.allies = false;
    d.alliesLabel.SetVisible(false);
    d.everyoneLabel.SetVisible(false);
    d.input.SetText(u"");
    d.input.SetVisible(false);
}

bool ChatWidget::IsInputOpen() const
{
    return m_data->input.GetVisible();
}

bool ChatWidget::HandleKey(const Plat::InputEvent& event)
{
    // Both combinations are looked up on the first call and kept for later ones.
    static const Plat::ComboKey everyone = Plat::Input::GetComboKeyFromName(kOpenEveryoneKeys);
    static const Plat::ComboKey allies = Plat::Input::GetComboKeyFromName(kOpenAlliesKeys);
    // False tells the caller that the key was not used here, which covers an input that is unbound
    // or already open.
    if (!m_data->input.IsBound() || IsInputOpen()) return false;
    // The longer combination first: enter alone is pressed in both.
    if (Plat::Input::IsComboKeyPressed(allies, event)) {
        OpenInput(true);
        return true;
    }
    if (Plat::Input::IsComboKeyPressed(everyone, event)) {
        OpenInput(false);
        return true;
    }
    return false;
}

bool ChatWidget::IsHistoryShown() const
{
    return m_data->history.GetVisible();
}

void ChatWidget::ShowHistory(bool show)
{
    Data& d = *m_data;
    d.history.SetVisible(show);
    d.historyFrame.SetVisible(show);
    // Must follow the history's SetVisible, because it reads that visibility to decide on the
    // recent lines.
    d.ShowRecentLines();
}

void ChatWidget::SendAsPlayer(const Player& player, std::u16string_view text, bool allies)
{
    // The audience comes from the argument; the choice OpenInput stored for the typed line is
    // neither read nor changed.
    m_data->chat.Send(player.GetName(), player.GetID(), allies, text);
}

void ChatWidget::FormatChatLine(const GameObjChat::Message& message, LocString& out)
{
    // A system notice is formatted from its text alone, without a sender name. Any audience other
    // than system or allies is worded as a line to everyone.
    switch (message.audience) {
    case GameObjChat::Audience_System: out = Localizer::FormatText(kSystemLineText, message.text); break;
    case GameObjChat::Audience_Allies:
        out = Localizer::FormatText(kAlliesLineText, message.senderName, message.text);
        break;
    default: out = Localizer::FormatText(kEveryoneLineText, message.senderName, message.text); break;
    }
}
