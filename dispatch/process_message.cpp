#include "dispatch/process_message.h"

#include "client/gamehandler/game_handler.h"
#include "core/log.h"
#include "dispatch/handlers.h"
#include "dispatch/info_routes.h"

namespace {

// The lobby's own word at this table: no user's line, no broadcast.
bool tableNotice(const GameHandler& gh, const Message& chat) {
    switch (chat.chatClass) {
        case ChatClass::CHAT:
        case ChatClass::PRIVATE:
        case ChatClass::BIG_BREAK:
        case ChatClass::BIG_BREAK_2:
        case ChatClass::TABLE_USER_IN_OUT:
            return false;
        default:
            return chat.sender.empty() && chat.tableId != 0 && chat.tableId == gh.table.getId();
    }
}

void deliverChat(GameHandler& gh, const Message& chat) {
    BZ_LOG(LOG_INFO, "processMessage",
           "CHAT_MESSAGE received: text1='" << chat.text1 << "', playerName1='" << chat.playerName1 << "', text2='"
                                            << chat.text2 << "'");
    // A topic chosen in the Tutorial window is answered by its start or by the lobby's notice that
    // declines it. Fault mended: the decline went only to the chat under the window, whose lesson
    // had already changed.
    if (gh.tutorialTopicAsked != 0 && gh.inTutorial && tableNotice(gh, chat)) {
        gh.tutorialTopicAsked = 0;
        if (gh.bioTutPanel.visible && gh.bioTutShowsTopic) gh.openNotice("Tutorial", chat.text1);
    }
    // The deferrable flag travels in the INFO code field.
    if (chat.infoCode == 1 && gh.isAnyBallMoving()) {
        if (gh.deferredChatMessages.empty()) gh.deferredChatSince = gh.now;
        gh.deferredChatMessages.push_back(chat);
        return;
    }
    gh.displayChatMessage(chat, false);
}

// The messages known to touch the pages alone: chat lines and their deletion, the lobby's lists of
// tables, users (with where each one is) and lobbies, the friends online, a user's logout, and the
// heartbeat (answered, nothing more). A busy
// lobby sends them all the time, and none redraws the table scene. Every other message may change
// what the scene is drawn from, so it has the scene drawn again: a kind added later does too until
// it is shown to belong here. The two lists set up the own table and the own user from their own
// records: their handlers count that as a scene event when it may change anything.
bool touchesPagesAlone(const Message& message) {
    switch (message.id) {
        case MessageId::CHAT_MESSAGE:
        case MessageId::TABLE_LIST_INFO:
        case MessageId::USER_LIST_INFO:
            return true;
        case MessageId::INFO:
            switch (static_cast<InfoCode>(message.infoCode)) {
                case InfoCode::DELETE_CHAT:
                case InfoCode::LOGOUT:
                case InfoCode::HBPING:
                case InfoCode::USER_INFO:
                case InfoCode::FRIENDS:
                case InfoCode::LOBBY_NAMES:
                    return true;
                default:
                    return false;
            }
        default:
            return false;
    }
}

}  // namespace

void installMessageDispatch() {
    setMessageProcessor([](GameHandler& gh, const Message& message) { gh.processMessage(message); });
}

void GameHandler::processMessage(const Message& message) {
    BZ_LOG(LOG_INFO, "processMessage", "id=" << static_cast<int>(message.id) << " iid=" << message.iid);
    switch (message.id) {
        case MessageId::INFO:
            dispatchInfo(*this, message);
            break;
        case MessageId::TABLE_LIST_INFO:
            onTableListInfo(*this, message);
            break;
        case MessageId::USER_LIST_INFO:
            onUserListInfo(*this, message);
            break;
        case MessageId::ENTER_TABLE_INFO:
            onEnterTableInfo(*this, message);
            break;
        case MessageId::EXIT_TABLE_INFO:
            onExitTableInfo(*this, message);
            break;
        case MessageId::PLAY_TABLE_INFO:
        case MessageId::STOP_PLAY_TABLE_INFO:
            onPlayTableInfo(*this, message);
            break;
        case MessageId::TABLE_EVENT:
            onTableEvents(*this, message);
            break;
        case MessageId::CHAT_MESSAGE:
            deliverChat(*this, message);
            break;
        default:
            // The requests' own ids, the login handshake and unknown ids: nothing to do.
            break;
    }
    if (!touchesPagesAlone(message)) noteSceneEvent();
}
