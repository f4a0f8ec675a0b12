# The local lobby's rules played through the real clients, as steps of client_e2e.sh (sourced by it
# after its helpers, which these use: click, click_bottom, click_bottom_last, click_panel, ask, pages,
# last_status, logged, logged_count, more_logged, statuses, status_since, new_play, in_state,
# notice_gone, notice_shown, table_at_rest, close_lineup, views, more_views, say, type_into, press,
# shoot_towards, and its variables win, out, size, scene_h, winner, other, seat (the winner's),
# reracked).

# After the breaker's foul in the match: the fouled player answers "They play again", both clients
# see the offender on turn with no foul to answer, and the offender plays again.
lobby_step_retake() {
  local O W name cue blue cx cy bx by seen
  O=$(pages "$other")
  W=$(pages "$winner")
  e2e_wait 10 "the foul's question at $other's" e2e_page_has "$O" bottom-box-all-in-one 'Play on from here\?'
  e2e_shot "${win[$other]}" "$out/foul-question-$other.png"
  click_bottom_last "$other" 'They play again'
  for name in alice bob; do
    e2e_wait 20 "$winner on turn again at $name's" last_status "$name" "playerOn: $seat,.*foul: 0,"
  done
  e2e_wait 10 "the notice of who plays at $winner's" e2e_page_has "$W" top-box "$winner to play"
  e2e_wait 15 "the end of the notice at $winner's" notice_gone "$W"
  e2e_shot_until 20 "${win[$winner]}" "$out/retake-$winner.png" cue_at_rest || e2e_fail "no cue ball at rest in retake-$winner.png"
  echo "ok: $other answered the foul with \"They play again\": $winner is on turn in both clients"
  # The offender strokes from where the balls lie, away from the blue the cue ball met.
  cue=$(e2e_find_ball "$out/retake-$winner.png" "$scene_h" white 8)
  blue=$(e2e_find_ball "$out/retake-$winner.png" "$scene_h" 'rgb(20,40,200)' 25)
  [ -n "$cue" ] || e2e_fail "no cue ball in retake-$winner.png"
  read -r cx cy <<<"$cue"
  if [ -n "$blue" ]; then read -r bx by <<<"$blue"; else bx=$((cx - 60)) by=$cy; fi
  seen=$(statuses "$other")
  shoot_towards "$out/retake-$winner.png" "-retake" "$winner" $((2 * cx - bx)) $((2 * cy - by))
  # Whatever the stroke did, it changed the play: the turn passed, or it scored.
  e2e_wait 30 "the status of $winner's stroke again at $other's" new_play "$other" "$seen"
  e2e_shot "${win[$other]}" "$out/retake-played-$other.png"
  echo "ok: $winner played again after the foul"
}

# The blue, in the middle of the table, is hidden in a screenshot (by a window over it): blue_hidden FILE
blue_hidden() { [ -z "$(e2e_find "$1" "$scene_h" 'rgb(20,40,200)' 25)" ]; }
# The cue ball shows in a screenshot, elsewhere than at $cue (it is left in a): cue_moved FILE
cue_moved() { a=$(e2e_find_ball "$1" "$scene_h" white 8); [ -n "$a" ] && [ "$a" != "$cue" ]; }

# The table in a screenshot, no notice over it, shows the cue ball: cue_at_rest FILE
cue_at_rest() { ! notice_shown "$1" && [ -n "$(e2e_find_ball "$1" "$scene_h" white 8)" ]; }

# A screenshot of alice's window in FILE shows the cue ball within the D, whose straight edge runs
# through X and whose centre is at X,Y (the brown's spot): cue_in_d FILE X Y
cue_in_d() {
  local cue
  e2e_shot "${win[alice]}" "$1"
  cue=$(e2e_find_ball "$1" "$scene_h" white 8)
  [ -n "$cue" ] && awk -v c="$cue" -v x="$2" -v y="$3" 'BEGIN { split(c, p, " "); exit !((p[1] - x) ^ 2 + (p[2] - y) ^ 2 < 70 ^ 2) }'
}

# Alone at table 1 (alice): a practice with a line-up that a rerack keeps; an in-off by the mouse
# and the cue ball in hand moved in the D by the mouse; then Abort.
lobby_steps_practice() {
  local A panel seen line a yellow blue cue s tx ty cx cy yx dx dy move placed moved
  A=$(pages alice)
  e2e_wait 20 "start of practice offered at alice's" e2e_page_has "$A" start-match 'Practise alone'
  panel=$(e2e_page_size "$A" start-match)
  click alice start-match b_single $(((${size% *} - ${panel% *}) / 2)) $(((scene_h - ${panel#* }) / 2))
  e2e_wait 20 "the practice frame at alice's" in_state alice 6
  e2e_wait 10 "line-up choice" e2e_page_has "$A" match-stats 'Line-up practice'
  seen=$(statuses alice)
  click_panel alice match-stats 'Reds in a line'
  e2e_wait 20 "the line-up's rack" status_since alice "$seen" 'gameState: 1,' "$reracked"
  close_lineup alice
  seen=$(views 22)
  click_bottom alice Table
  e2e_wait 10 "the view request of the Table button" more_views 22 "$seen"
  e2e_wait 15 "the end of the notice at alice's" notice_gone "$A"
  e2e_shot_until 20 "${win[alice]}" "$out/lineup-kept-before.png" table_at_rest || e2e_fail "no table at rest in lineup-kept-before.png"
  seen=$(statuses alice)
  ask alice b_rerack rerack
  e2e_page_has "$A" bottom-box-all-in-one 'Rerack the frame\?' || e2e_fail "the rerack question asks nothing"
  click_bottom_last alice 'Start again'
  e2e_wait 20 "the rerack at alice's" status_since alice "$seen" 'gameState: 1,' "$reracked"
  e2e_wait 15 "the end of the notice at alice's" notice_gone "$A"
  e2e_shot_until 20 "${win[alice]}" "$out/lineup-kept-after.png" table_at_rest || e2e_fail "no table at rest in lineup-kept-after.png"
  # The reds lie on the line from the blue towards the black in both (a triangle after the rerack
  # would leave the line empty).
  blue=$(e2e_find_ball "$out/lineup-kept-after.png" "$scene_h" 'rgb(20,40,200)' 25)
  [ -n "$blue" ] || e2e_fail "no blue in lineup-kept-after.png"
  line=$(e2e_changed "$out/lineup-kept-before.png" "$out/lineup-kept-after.png" $((${blue% *} - 80)) "${blue#* }" 70)
  [ "${line:-9999}" -lt 60 ] || e2e_fail "the rerack did not lay out the line-up again ($line pixels changed)"
  echo "ok: the line-up stays over a rerack"
  # The bar's Line-up button, which the practice's notice names, opens the window again.
  seen=$(logged_count alice 'Opening LineUp')
  click_bottom alice b_lineup
  e2e_wait 10 "the line-up window again at alice's" more_logged alice 'Opening LineUp' "$seen"
  e2e_page_has "$A" bottom-box-all-in-one 'press Line-up in the bar' || e2e_fail "the practice's notice does not name the Line-up button"
  # The window shows a little after it opens: it lies over the blue in the middle of the table.
  e2e_shot_until 20 "${win[alice]}" "$out/lineup-again.png" blue_hidden || e2e_fail "no line-up window in lineup-again.png"
  close_lineup alice
  echo "ok: the bar's Line-up button opens the line-up window again"

  # An in-off: the cue ball from the D into the nearest baulk corner pocket. The pocket is found
  # from the blue (the table's centre) and the yellow (on the baulk line, 1047.5 mm from the centre).
  yellow=$(e2e_find_ball "$out/lineup-kept-after.png" "$scene_h" 'rgb(255,240,80)' 15)
  cue=$(e2e_find_ball "$out/lineup-kept-after.png" "$scene_h" white 8)
  [ -n "$yellow" ] && [ -n "$cue" ] || e2e_fail "no yellow ($yellow) or cue ball ($cue) in lineup-kept-after.png"
  read -r bx by <<<"$blue"
  read -r cx cy <<<"$cue"
  yx=${yellow% *}
  read -r tx ty <<<"$(awk -v bx="$bx" -v by="$by" -v yx="$yx" -v cy="$cy" 'BEGIN {
    s = (yx - bx) / 1047.5; a = s < 0 ? -s : s
    printf "%d %d\n", bx + 1800 * s, by + (cy < by ? -905 : 905) * a }')"
  seen=$(statuses alice)
  shoot_towards "$out/lineup-kept-after.png" "-inoff" alice "$tx" "$ty"
  e2e_wait 30 "the in-off's status, the cue ball in hand, at alice's" status_since alice "$seen" 'ballInHand: 1,'
  # The cue ball in the D, found once the foul's notice (white letters too) has gone.
  e2e_wait 15 "the cue ball in the D at alice's" cue_in_d "$out/in-hand.png" "$yx" "$by"
  echo "ok: an in-off gives the cue ball in hand"
  # The cue ball dragged by the mouse to another place in the D: the lobby takes it and echoes it.
  cue=$(e2e_find_ball "$out/in-hand.png" "$scene_h" white 8)
  read -r cx cy <<<"$cue"
  # Towards the brown, about 50 mm nearer the baulk line and 90 mm nearer the middle: still in the D.
  # The pointer moves in small steps, as a hand moves it.
  s=$(awk -v bx="$bx" -v yx="$yx" 'BEGIN { s = (yx - bx) / 1047.5; print s < 0 ? -s : s }')
  dx=$(awk -v s="$s" -v d="$(((yx > bx) ? -50 : 50))" 'BEGIN { printf "%d", d * s / 4 }')
  dy=$(awk -v s="$s" -v d="$(((cy < by) ? 90 : -90))" 'BEGIN { printf "%d", d * s / 4 }')
  # Each move the client takes places the ball and says so in its log; the lobby echoes each placement.
  placed=$(logged_count alice 'BALL_PLACED: ball=0 moved to')
  moved=$(logged_count alice 'mouseMotion: Ball 0 moved to')
  e2e_debounce
  seen=$(logged_count alice 'Press of button 1 at ')
  e2e_input "${win[alice]}" "the press on the cue ball in hand" mousemove --window "${win[alice]}" "$cx" "$cy" sleep 0.3 mousedown 1
  e2e_wait 10 "the press on the cue ball in hand in alice's log" more_logged alice 'Press of button 1 at ' "$seen"
  for move in 1 2 3 4; do
    seen=$(logged_count alice 'mouseMotion: Ball 0 moved to')
    e2e_input "${win[alice]}" "move $move of the cue ball in hand" mousemove_relative -- "$dx" "$dy"
    e2e_wait 10 "move $move of the cue ball in hand at alice's" more_logged alice 'mouseMotion: Ball 0 moved to' "$seen"
  done
  seen=$(logged_count alice 'Release of button 1 at ')
  e2e_input "${win[alice]}" "the release of the cue ball in hand" mouseup 1
  e2e_wait 10 "the release of the cue ball in hand in alice's log" more_logged alice 'Release of button 1 at ' "$seen"
  moved=$(($(logged_count alice 'mouseMotion: Ball 0 moved to') - moved))
  e2e_wait 10 "the echo of every placement at alice's" more_logged alice 'BALL_PLACED: ball=0 moved to' $((placed + moved - 1))
  e2e_shot_until 20 "${win[alice]}" "$out/placed.png" cue_moved || e2e_fail "the cue ball did not move in the D ($cue -> $a)"
  echo "ok: the cue ball in hand placed in the D by the mouse, from $cue to $a"
  ask alice b_abort abort
  e2e_page_has "$A" bottom-box-all-in-one 'Abort the frame\?' || e2e_fail "the abort question asks nothing"
  click_bottom_last alice Abort
  e2e_wait 20 "end of the practice" last_status alice 'gameState: 0,frameWonBy: -1,'
}

# In the lobby (alice): a cue bought and used from the chat, and the store showing it.
lobby_step_cue_store() {
  local A panel seen
  A=$(pages alice)
  seen=$(logged_count alice 'INFO_CODE_CUE_PURCHASED: 2')
  say alice lobby chat_text_input_id '/buy 2'
  e2e_wait 10 "the purchase at alice's" more_logged alice 'INFO_CODE_CUE_PURCHASED: 2' "$seen"
  seen=$(logged_count alice 'INFO_CODE_CUE_USED: 2')
  say alice lobby chat_text_input_id '/cue 2'
  e2e_wait 10 "the cue in use at alice's" more_logged alice 'INFO_CODE_CUE_USED: 2' "$seen"
  e2e_shot "${win[alice]}" "$out/cue-store-before.png"
  seen=$(logged_count alice 'Opening Cue Store html window')
  click alice lobby 'Cue store'
  e2e_wait 10 "the store window at alice's" more_logged alice 'Opening Cue Store html window' "$seen"
  e2e_wait 10 "the store with alice's cue" e2e_page_has "$A" cuestore '^Your cue$'
  e2e_page_has "$A" cuestore '^350$' || e2e_fail "the store does not show 350 Kred: $(tr '\n' ' ' <"$A/cuestore.txt")"
  # The window shows a little after it opens, over the lobby's middle (for the picture alone: Close
  # takes its click from the opening on).
  e2e_shot_until 10 "${win[alice]}" "$out/cue-store.png" window_over "$out/cue-store-before.png" || true
  # The store lies over the lobby's buttons until the client has its close.
  seen=$(logged_count alice '"buttonInfo":"cue-store-close"')
  click_panel alice cuestore x
  e2e_wait 10 "the store closed at alice's" more_logged alice '"buttonInfo":"cue-store-close"' "$seen"
  echo "ok: a cue bought and used for Kred, the store shows it"
}

# In the lobby (alice): a tutorial topic chosen in the bottom bar, its exercise played to the result
# dialog, "Back to topics", and the tutorial left.
lobby_step_tutorial() {
  local A panel seen red xy wh bar
  A=$(pages alice)
  enter_tutorial alice
  # The topic list: its button, then the first topic, the first item of the list that opens under it.
  click_bottom alice Topics
  e2e_wait 10 "the topics at alice's" e2e_page_has "$A" bottom-box-all-in-one '^1\. '
  seen=$(logged_count alice 'INFO received: TUTCH_TOPIC_INFO')
  click_first_topic alice
  e2e_wait 10 "the topic at alice's" more_logged alice 'INFO received: TUTCH_TOPIC_INFO' "$seen"
  # The lesson's panel closes as the exercise starts; the table is in view from above (the view
  # chosen earlier stays).
  seen=$(logged_count alice '"requestName":"bioClose"')
  click_panel alice bio-tut 'Start the exercise'
  e2e_wait 10 "the lesson's panel closed by the start at alice's" more_logged alice '"requestName":"bioClose"' "$seen"
  e2e_wait 20 "the exercise at alice's" in_state alice 6
  e2e_shot_until 20 "${win[alice]}" "$out/tutorial.png" exercise_shown || e2e_fail "no red and cue ball in tutorial.png"
  shoot_towards "$out/tutorial.png" "-tutorial" alice ${red% *} ${red#* }
  e2e_wait 30 "the exercise's result at alice's" e2e_page_has "$A" coin-toss-all-in-one 'Back to topics'
  sleep 1
  e2e_shot "${win[alice]}" "$out/tutorial-result.png"
  panel=$(e2e_page_size "$A" coin-toss-all-in-one)
  seen=$(logged_count alice 'INFO received: TUTCH_TOPIC_CANCELLED')
  click alice coin-toss-all-in-one 'Back to topics' $(((${size% *} - ${panel% *}) / 2)) $(((scene_h - ${panel#* }) / 2))
  e2e_wait 10 "back to the topics at alice's" more_logged alice 'INFO received: TUTCH_TOPIC_CANCELLED' "$seen"
  sleep 0.5
  e2e_shot "${win[alice]}" "$out/tutorial-topics.png"
  click_bottom alice 'Leave tutorial'
  e2e_wait 20 "the lobby after the tutorial" in_state alice 3
  echo "ok: a tutorial topic played to its result, back to the topics, and the tutorial left"
}

# The Replays window of alice lists at least N frames: replays_listed N
replays_listed() {
  e2e_dumped "$(pages alice)" replays && [ "$(grep -c ' Watch$' "$(pages alice)/replays.controls" 2>/dev/null)" -ge "$1" ] && e2e_seen
}

# A window shows over the middle of alice's window, which BEFORE showed without it: window_over BEFORE FILE
window_over() {
  local wh n
  wh=$(e2e_window_size "${win[alice]}")
  n=$(e2e_changed "$1" "$2" $((${wh% *} / 2)) $((${wh#* } / 2)) 100)
  [ "${n:-0}" -ge 4000 ]
}

# The tutorial's exercise in a screenshot: a red (left in red) and the cue ball, no notice over them.
exercise_shown() {
  red=$(e2e_find_ball "$1" "$scene_h" 'rgb(234,82,85)' 15)
  [ -n "$red" ] && cue_at_rest "$1"
}

# NAME enters the tutorial from the lobby.
enter_tutorial() {
  local seen
  seen=$(logged_count "$1" 'INFO received: ENTER_TUTCH_INFO')
  click "$1" lobby Tutorial
  e2e_wait 20 "the tutorial at $1's" more_logged "$1" 'INFO received: ENTER_TUTCH_INFO' "$seen"
  e2e_wait 10 "the tutorial's bar at $1's" e2e_page_has "$(pages "$1")" bottom-box-all-in-one 'Choose a topic'
}

# In the lobby (alice): a replay of hers with a stroke, "Practise this", and a practice frame whose
# status the lobby sets from the replay's position.
lobby_step_practise_this() {
  local A seen a b red changed
  A=$(pages alice)
  seen=$(logged_count alice '"buttonInfo":"replays-open"')
  click alice lobby Replays
  e2e_wait 10 "the replays window" more_logged alice '"buttonInfo":"replays-open"' "$seen"
  # The box still holds the last search: all of it selected and cleared, then typed again.
  clicker=e2e_click_taken click_panel alice replays q
  press alice ctrl+a
  e2e_key "${win[alice]}" BackSpace
  e2e_wait 10 "the search box emptied at alice's" e2e_field_holds "$A" replays q ""
  type_into alice replays q alice
  seen=$(logged_count alice '"buttonInfo":"replay-start-search"')
  click_panel alice replays Search
  e2e_wait 10 "the search asked at alice's" more_logged alice '"buttonInfo":"replay-start-search"' "$seen"
  # The list of the last search stands until the answer comes: three frames, the conceded practice
  # and the two matches (the others were aborted or left, and are not kept).
  e2e_wait 20 "the frames among the replays" replays_listed 3
  # The newest come first: the last is alice's first practice frame, conceded after her stroke.
  # The question's window went when the last one was answered: the one shown now is this Watch's.
  seen=$(logged_count alice 'lobbySendChatText')
  click_panel alice replays Watch
  e2e_wait 10 "the replay asked for at alice's" more_logged alice 'lobbySendChatText' "$seen"
  e2e_wait 10 "the replay question" e2e_control_shown "$A" alerts b_replay_warning_replay
  seen=$(logged_count alice 'startReplay: shots=')
  click_panel alice alerts b_replay_warning_replay
  # The bar keeps 'Leave replay' from the last replay: the client tells that this one has begun (on
  # its first shot, whose position "Practise this" takes).
  e2e_wait 20 "the replay at alice's" more_logged alice 'startReplay: shots=' "$seen"
  seen=$(logged_count alice '"event":"opened","what":"practice"')
  click_bottom_last alice 'Practise this' 229
  e2e_wait 10 "the practice question at alice's" more_logged alice '"event":"opened","what":"practice"' "$seen"
  e2e_page_has "$A" bottom-box-all-in-one 'Practise from this position' || e2e_fail "the practice question asks nothing"
  seen=$(logged_count alice "'/set-game-status")
  click_bottom_last alice 'Practise' 229
  e2e_wait 30 "the practice from the replay" more_logged alice "'/set-game-status" "$seen"
  e2e_wait 20 "the practice frame at alice's" in_state alice 6
  e2e_wait 20 "the lobby's status of the position" position_status
  # The replay's stroke started from the first practice's rack (table.png, the same view from above):
  # the cue ball in the D and the reds lie where they lay there, once the window shows the position.
  a=$(e2e_find_ball "$out/table.png" "$scene_h" white 8)
  red=$(e2e_find_ball "$out/table.png" "$scene_h" 'rgb(234,82,85)' 15)
  [ -n "$a" ] && [ -n "$red" ] || e2e_fail "no cue ball ($a) or red ($red) in table.png"
  as_in_replay() {
    b=$(e2e_find_ball "$1" "$scene_h" white 8)
    changed=$(e2e_changed "$out/table.png" "$1" ${red% *} ${red#* } 25)
    [ -n "$b" ] && near "$a" "$b" 4 && [ "${changed:-9999}" -lt 60 ]
  }
  e2e_shot_until 20 "${win[alice]}" "$out/practise-this.png" as_in_replay ||
    e2e_fail "the cue ball stands at $b, in the replay's position at $a; $changed pixels changed where the reds lay"
  click_bottom alice b_leave
  e2e_wait 20 "the lobby after the practice" in_state alice 3
  echo "ok: \"Practise this\" goes on at a practice table from the replay's position"
}

# The lobby's answer to alice's last "/set-game-status", a status in play: the position it sets is the
# practice start's own when the replay stood at its first shot, and the start's statuses come around
# the command, but the lobby answers only after echoing every ball the client placed before it, the
# cue ball first.
position_status() {
  awk "/sendChatText: '\\/set-game-status/ { sent = 1; echoed = 0; found = 0 }
       sent && /BALL_PLACED: ball=0 moved to/ { echoed = 1 }
       echoed && /inbzUpdateGameStatus.*gameState: 1,/ { found = 1 } END { exit !found }" \
    "$work/alice/Baizeron/Baizeron/bzlog.txt" 2>/dev/null
}

# alice alone at table 1.
lobby_steps_alone() { lobby_steps_practice; }

# alice back in the lobby.
lobby_steps_lobby() {
  lobby_step_cue_store
  lobby_step_tutorial
  lobby_step_practise_this
}
