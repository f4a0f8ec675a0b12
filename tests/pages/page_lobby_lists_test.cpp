// The lobby's long lists: only the rows in view exist, any row appears when scrolled to and answers
// clicks for its own item, rows change in place, a table update leaves the user list alone, and the
// chat follows new lines only while its end is in view.
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb/stb_image_write.h>

#include "pages/page_harness.h"
#include "pages/page_statements.h"

namespace {

using namespace pagetest;

// Builds one inbzUserInfo statement naming users u0 to u(n-1), with rank index + 1 and rating
// 1500. Only the user at index away gets flags 1 and the given rating; the default -1 matches no
// index, so no one is away. For example, Users(3000, 3, 1810) changes only u3, which the page
// should show as "#4 · 1,810". Each entry ends in a comma, which the JavaScript array literal
// allows.
std::string Users(int n, int away = -1, int rating = 1500) {
    std::string s = "inbzUserInfo([";
    for (int i = 0; i < n; ++i) {
        s += "{userName:'u" + std::to_string(i) + "',userType:0,rating:" + std::to_string(i == away ? rating : 1500) + ",rank:" +
             std::to_string(i + 1) + ",flags:" + (i == away ? "1" : "0") + ",form:0,num_max_p:0,num_max_c:0,hb_p:0,hb_c:0,inReplayMode:0,},";
    }
    return s + "]);";
}

// One table literal, ending in a comma so that several can be joined inside an inbzTableInfo
// array. An empty p1 or p2 leaves that seat free.
std::string Table(int id, const std::string& p1, const std::string& p2) {
    return "{tableId:" + std::to_string(id) + ",tableName:'Table " + std::to_string(id) +
           "',tableType:1,gameType:1,gameState:0,bestOf:1,maxPointsBehind:0,maxShotTime:0,privacy:0,arena:0,"
           "framesWon1:0,framesWon2:0,player1:'" + p1 + "',player2:'" + p2 + "',viewers:[]},";
}

// Ids count from 1, so the last of Tables(400) is table 400, which the scrolling test looks for as
// "#400".
std::string Tables(int n) {
    std::string s = "inbzTableInfo([";
    for (int t = 1; t <= n; ++t) s += Table(t, "", "");
    return s + "]);";
}

// Adds the scrolling, measuring and screenshot helpers the long-list tests share.
class PageLobbyListsTest : public PageTest {
protected:
    // The page's last paint, for people to look at.
    static void Write(const TestRenderHandler& page, const std::string& name) {
        // Each pixel of page.pixels takes four bytes. The first three are written in reverse order
        // as red, green and blue, and the fourth is dropped. pixels must hold paintWidth *
        // paintHeight * 4 bytes.
        std::vector<uint8_t> rgb(size_t(page.paintWidth) * page.paintHeight * 3);
        for (size_t i = 0; i < rgb.size() / 3; ++i) {
            for (int c = 0; c < 3; ++c) rgb[i * 3 + c] = page.pixels[i * 4 + 2 - c];
        }
        // The artefact folder is made on demand, because the PNG write needs the folder to exist.
        std::filesystem::create_directories(BZ_ARTEFACTS);
        stbi_write_png((std::string(BZ_ARTEFACTS) + "/" + name + ".png").c_str(), page.paintWidth, page.paintHeight, 3, rgb.data(),
                       page.paintWidth * 3);
    }
    // Scrolls the element to the fraction of its height and lets the page draw.
    void ScrollTo(View& v, const std::string& id, double at) {
        // at runs from 0 (top) to 1 (end) over the scrollable range scrollHeight - clientHeight;
        // 0.5 of a 60000 px list in a 500 px box puts scrollTop at 29750. Eval rather than Run
        // returns only once the page has set it. The id is pasted into the script unescaped.
        Eval(v, "(function () { var b = document.getElementById('" + id + "'); b.scrollTop = " + std::to_string(at) +
                    " * (b.scrollHeight - b.clientHeight); return 0; })()");
        // Settle waits for two animation frames and a new paint, so the rows built for the new
        // position exist before anyone measures them.
        Settle(v);
    }
    // The texts of the selector's elements that lie inside the visible part of the box.
    Json Seen(View& v, const std::string& box, const std::string& selector) {
        // A row counts as seen when any part of it overlaps the box vertically, so rows that are
        // only partly shown count too. Results are in document order.
        return Eval(v, "(function () { var b = document.getElementById('" + box + "').getBoundingClientRect(), out = [];"
                       " document.querySelectorAll('#" + box + " " + selector + "').forEach(function (e) {"
                       " var r = e.getBoundingClientRect(); if (r.bottom > b.top && r.top < b.bottom) out.push(e.textContent); });"
                       " return out; })()");
    }
};

TEST_F(PageLobbyListsTest, RowsOutOfViewAreNotBuiltAndAppearWhenScrolledTo) {
    View& lobby = Open("Lobby");
    // The user and table statements run as one script, so both lists fill before the page draws.
    ASSERT_EQ(Run(lobby, kUserName + Users(3000) + Tables(400)), "");
    Settle(lobby);
    // The counts give the full list sizes, even though only a few row elements exist.
    EXPECT_EQ(Eval(lobby, "document.getElementById('user_count').textContent"), "(3000)");
    EXPECT_EQ(Eval(lobby, "document.getElementById('table_count').textContent"), "(400)");
    // Forty is a loose ceiling: with 3000 users, anything near the list size would mean every row
    // was built.
    EXPECT_LT(Eval(lobby, "document.querySelectorAll('#users .user').length").get<int>(), 40);
    EXPECT_LT(Eval(lobby, "document.querySelectorAll('#tables .tbl').length").get<int>(), 40);
    EXPECT_EQ(Seen(lobby, "users", ".nick")[0], "u0");

    ScrollTo(lobby, "users", 1);
    Json seen = Seen(lobby, "users", ".nick");
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), "u2999");
    // Mark records how many requests have arrived, so Sent only looks at requests made after this
    // point.
    size_t mark = lobby.Mark();
    // At the end of the list the last row element shows u2999. The bio request must name that
    // user, so an element refilled with another user's data answers for its current user, not the
    // first one it showed.
    ASSERT_TRUE(Click(lobby, "#users .user:last-child .nick"));
    ASSERT_TRUE(PumpUntil([&] { return !Sent(lobby, mark, "lobbyOpenPlayerBio").is_null(); }));
    EXPECT_EQ(Sent(lobby, mark, "lobbyOpenPlayerBio").value("userName", ""), "u2999") << "a refilled row answers for its own user";
    ScrollTo(lobby, "users", 0.5);
    seen = Seen(lobby, "users", ".nick");
    ASSERT_FALSE(seen.empty());
    // The first visible name, e.g. "u1493", loses its leading u to give 1493. Halfway down 3000
    // rows it should lie within 20 of 1500.
    const int middle = std::stoi(seen[0].get<std::string>().substr(1));
    EXPECT_NEAR(middle, 1500, 20);
    // Each later visible row must be the next user, so the built rows have no gap and no repeat.
    for (size_t i = 1; i < seen.size(); ++i) EXPECT_EQ(seen[i], "u" + std::to_string(middle + int(i))) << "rows in order, none missing";
    ScrollTo(lobby, "tables", 0.5);
    // The screenshot is only an artefact; nothing is checked against it.
    Write(*lobby.render, "lobby_long_lists_scrolled");

    ScrollTo(lobby, "tables", 1);
    EXPECT_EQ(Seen(lobby, "tables", ".top span:last-child").back(), "#400");
    mark = lobby.Mark();
    // The primary button is the table's Play button, and its request must carry table number 400.
    ASSERT_TRUE(Click(lobby, "#tables .tbl:last-child button.primary"));
    ASSERT_TRUE(PumpUntil([&] { return !Sent(lobby, mark, "lobbyPlayTable").is_null(); }));
    EXPECT_EQ(Sent(lobby, mark, "lobbyPlayTable").value("tablenumber", 0), 400);
}

TEST_F(PageLobbyListsTest, RowsChangeInPlaceAndATableUpdateLeavesTheUserListAlone) {
    View& lobby = Open("Lobby");
    ASSERT_EQ(Run(lobby, kUserName + Users(3000) + Tables(400)), "");
    Settle(lobby);
    // Every row element of the user list is marked, and every change to it counted.
    ASSERT_EQ(Run(lobby, "document.querySelectorAll('#users .user').forEach(function (r) { r.kept = true; });"
                         "window.changes = [];new MutationObserver(function (m) { window.changes = window.changes.concat(m); })"
                         ".observe(document.getElementById('users'), {subtree: true, childList: true, characterData: true, attributes: true});"),
              "");
    // splice(0) empties the record, so each Eval counts only the changes since the one before it.
    const std::string changes = "window.changes.splice(0).length";

    // A seat taken by a user out of view, then one in view.
    ASSERT_EQ(Run(lobby, "inbzTableInfo([" + Table(2, "u2500", "") + "]);"), "");
    EXPECT_EQ(Eval(lobby, changes), 0);
    EXPECT_EQ(Eval(lobby, "document.querySelector('#tables .tbl:nth-child(2) .seat').textContent"), "u2500");
    // With one seat free the table shows two buttons; once both seats are taken it shows one.
    EXPECT_EQ(Eval(lobby, "document.querySelectorAll('#tables .tbl:nth-child(2) button').length"), 2);
    ASSERT_EQ(Run(lobby, "inbzTableInfo([" + Table(2, "u2500", "u1") + "]);"), "");
    EXPECT_EQ(Eval(lobby, "document.querySelectorAll('#tables .tbl:nth-child(2) button').length"), 1) << "no Play at a full table";
    EXPECT_EQ(Eval(lobby, "document.querySelectorAll('#users .user')[1].querySelector('.where').textContent"), "Table 2");
    // Up to three changes are allowed for u1's row, which now names its table.
    EXPECT_LE(Eval(lobby, changes).get<int>(), 3);

    // A new list with one user changed: only that row changes, in the same element.
    ASSERT_EQ(Run(lobby, Users(3000, 3, 1810)), "");
    EXPECT_EQ(Eval(lobby, "(function () { var r = document.querySelectorAll('#users .user')[3];"
                          " return [r.kept === true, r.querySelector('.dot').className, r.querySelector('.rank').textContent]; })()"),
              Json::parse(R"([true, "dot away", "#4 \u00b7 1,810"])"));
    EXPECT_EQ(Eval(lobby, "document.querySelectorAll('#users .user')[1].querySelector('.where').textContent"), "Table 2")
        << "the seats hold across a new user list";
    EXPECT_EQ(Eval(lobby, "Array.prototype.every.call(document.querySelectorAll('#users .user'), function (r) { return r.kept; })"), true);
    // The nick at index 4 is u4's, since the list runs u0 upward.
    ASSERT_EQ(Run(lobby, "inbzUpdateMutedUsers(['u4',1,]);"), "");
    EXPECT_NE(Eval(lobby, "document.querySelectorAll('#users .nick')[4].className").get<std::string>().find("muted"), std::string::npos);
}

TEST_F(PageLobbyListsTest, TheChatFollowsNewLinesOnlyWhileItsEndIsInView) {
    View& lobby = Open("Lobby");
    // Entry ids run from `from` to from + n - 1, so each batch adds lines with new ids.
    auto lines = [](int from, int n) {
        std::string s;
        for (int i = from; i < from + n; ++i) {
            s += "inbzAddTextToChat({entryId: " + std::to_string(i) + ",chatClass: 0,sender: 'Cy',text1: 'line " + std::to_string(i) +
                 "',playerName1: '',text2: '',playerName2: '',text3: '',});";
        }
        return s;
    };
    // "At the end" allows under 2 px of slack for fractional scroll positions.
    const std::string atEnd =
        "(function () { var c = document.getElementById('main_chat_entries'); return c.scrollHeight - c.scrollTop - c.clientHeight < 2; })()";
    // Sixty lines overflow the chat box. With the chat following new lines, the view ends at the
    // bottom.
    ASSERT_EQ(Run(lobby, lines(0, 60)), "");
    Settle(lobby);
    EXPECT_EQ(Eval(lobby, atEnd), true);
    ASSERT_EQ(Run(lobby, lines(60, 1)), "");
    Settle(lobby);
    EXPECT_EQ(Eval(lobby, atEnd), true);

    // Once the reader has scrolled to the top, new lines must not move the view.
    ScrollTo(lobby, "main_chat_entries", 0);
    ASSERT_EQ(Run(lobby, lines(61, 3)), "");
    Settle(lobby);
    EXPECT_EQ(Eval(lobby, "document.getElementById('main_chat_entries').scrollTop"), 0) << "a reader further up is left where they are";

    // Back at the end, the chat follows new lines again.
    ScrollTo(lobby, "main_chat_entries", 1);
    ASSERT_EQ(Run(lobby, lines(64, 3)), "");
    Settle(lobby);
    EXPECT_EQ(Eval(lobby, atEnd), true);
}

// The lobby list hangs from its button in both lobby widths, clear of the player's name and within
// the window, however many lobbies it holds.
TEST_F(PageLobbyListsTest, TheLobbyListOpensAtItsButton) {
    View& lobby = Open("Lobby");
    // Forty lobbies make the list tall enough to test that it stays inside the window.
    std::string lobbies = "updateLobbies([";
    for (int i = 0; i < 40; ++i) lobbies += "{name:\"Club " + std::to_string(i) + "\",version:\"2.1\",maxUsers:100,currentUsers:3},";
    ASSERT_EQ(Run(lobby, kUserName + lobbies + "]);"), "");
    // Both lobbyWidth values are tried on the same page. Each pass opens the list and closes it
    // again, so the next pass starts with it shut.
    for (const char* width : {"2", "0"}) {
        SCOPED_TRACE(std::string("lobby width ") + width);
        ASSERT_EQ(Run(lobby, std::string("inbzSetLobbyWidth({lobbyWidth:") + width + "});"), "");
        ASSERT_TRUE(Click(lobby, "#change_lobby"));
        // Returns the gap from the button's bottom to the list's top, the offset between their
        // right edges, whether the list overlaps the name, and whether it fits the window on the
        // left and at the bottom.
        const Json r = Eval(lobby, "(function () { var p = document.getElementById('lobby_pick').getBoundingClientRect(),"
                                   " b = document.getElementById('change_lobby').getBoundingClientRect(),"
                                   " n = document.getElementById('my_name').getBoundingClientRect();"
                                   " return [p.top - b.bottom, p.right - b.right,"
                                   " p.left < n.right && n.left < p.right && p.top < n.bottom && n.top < p.bottom,"
                                   " p.left >= 0 && p.bottom <= innerHeight]; })()");
        ASSERT_TRUE(r.is_array()) << r.dump();
        EXPECT_GE(r[0].get<double>(), 0.0);
        // The list must start 0 to 8 px below the button and line up with its right edge to within
        // 1 px.
        EXPECT_LE(r[0].get<double>(), 8.0);
        EXPECT_NEAR(r[1].get<double>(), 0.0, 1.0);
        EXPECT_EQ(r[2], false) << "the list covers the player's name";
        EXPECT_EQ(r[3], true) << "the list runs out of the window";
        // A second click on the button must close the list again.
        ASSERT_TRUE(Click(lobby, "#change_lobby"));
        EXPECT_EQ(Eval(lobby, "document.getElementById('lobby_pick').classList.contains('hidden')"), true);
    }
}

}  // namespace
