// The script that every document gets before its own: the message router's page functions, the
// report of right clicks that the page left alone and that of whether a text field has the focus.
// It talks to the program only through the binding.
#include "core/log.h"
#include "ui/engine/backend.h"
#include "ui/engine/message_router.h"

#include <mutex>
#include <sstream>
#include <utility>
#include <vector>

namespace bzweb {

namespace {

// Guards gPageRouters, which each router's constructor and destructor change and BuildPageScript
// reads.
std::mutex gPageMutex;
// One entry per live router whose names passed the constructor's checks, keyed by the router's
// address so that its destructor removes exactly its own entry. Entries keep their order of
// construction, which is the order of the defineRouter calls in the script. Because defineRouter
// defines configurable, writable properties, a later router with the same names replaces the
// earlier one's functions.
std::vector<std::pair<const void*, MessageRouterConfig>> gPageRouters;

// Accepts only ASCII letters, '_' and '$', plus digits after the first character. For example
// "cefQuery" passes, while "9q", "a-b" and "" fail. Quote relies on this, since it wraps names in
// single quotes without escaping them.
bool IsIdentifier(const std::string& s) {
    if (s.empty()) return false;
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$' || (i > 0 && c >= '0' && c <= '9');
        if (!ok) return false;
    }
    return true;
}

// The reply function takes (id, ok, text, code); a persistent query keeps its callbacks until a failure.
constexpr const char* kScriptHead = R"JS((function () {
  'use strict';
  if (window.__bzwebInstalled) return;
  Object.defineProperty(window, '__bzwebInstalled', {value: true});
  var bindingName = %BINDING%;
  var pending = new Map();
  var nextId = 1;
  function send(message) { window[bindingName](JSON.stringify(message)); }
  function defineRouter(queryName, cancelName) {
    Object.defineProperty(window, queryName, {configurable: true, writable: true, value: function (query) {
      if (!query || typeof query !== 'object' || typeof query.request !== 'string') {
        throw new TypeError(queryName + ': the request must be a string');
      }
      var id = nextId++;
      var persistent = !!query.persistent;
      pending.set(id, {fn: queryName, onSuccess: query.onSuccess, onFailure: query.onFailure, persistent: persistent});
      send({fn: queryName, id: id, request: query.request, persistent: persistent});
      return id;
    }});
    Object.defineProperty(window, cancelName, {configurable: true, writable: true, value: function (id) {
      var entry = pending.get(id);
      if (!entry || entry.fn !== queryName) return;
      pending.delete(id);
      send({fn: cancelName, id: id});
    }});
  }
  Object.defineProperty(window, %REPLY%, {value: function (id, ok, text, code) {
    var entry = pending.get(id);
    if (!entry) return;
    if (!ok || !entry.persistent) pending.delete(id);
    var fn = ok ? entry.onSuccess : entry.onFailure;
    if (typeof fn !== 'function') return;
    try {
      if (ok) fn(text); else fn(code, text);
    } catch (e) {
      setTimeout(function () { throw e; }, 0);
    }
  }});
  window.addEventListener('contextmenu', function (e) {
    if (!e.defaultPrevented) send({menu: true});
  });
  // Whether the element with the focus takes typed text: the program hands the page the keys it
  // also reads as shortcuts, and a key typed into a text field is text.
  var textInputs = /^(text|search|email|url|tel|password|number)$/;
  function takesText(el) {
    if (!el || el.disabled || el.readOnly) return false;
    if (el.isContentEditable || el.tagName === 'TEXTAREA') return true;
    return el.tagName === 'INPUT' && textInputs.test(el.type);
  }
  var typing = false;
  function focusMoved(el) {
    var now = takesText(el);
    if (now === typing) return;
    typing = now;
    send({typing: now});
  }
  window.addEventListener('focusin', function (e) { focusMoved(e.target); }, true);
  window.addEventListener('focusout', function (e) { focusMoved(e.relatedTarget); }, true);
)JS";

// Wraps s in single quotes with no escaping. The router names that reach it have passed
// IsIdentifier, so they contain no quote or backslash.
std::string Quote(const std::string& s) {
    std::string out = "'";
    out += s;  // identifiers only
    out += "'";
    return out;
}

// Replaces only the first occurrence, and leaves text unchanged when the key is absent. Each
// placeholder appears exactly once in kScriptHead.
void Replace(std::string& text, const std::string& key, const std::string& value) {
    size_t pos = text.find(key);
    if (pos != std::string::npos) text.replace(pos, key.size(), value);
}

}  // namespace

// kScriptHead opens the function and leaves it open. The loop appends the defineRouter calls
// inside it, so they can see defineRouter and pending, and the final line closes and calls the
// function. The result is a snapshot: the engine builds it once per browser, so a router created
// afterwards is not in that browser's script.
std::string BuildPageScript() {
    std::string script = kScriptHead;
    Replace(script, "%BINDING%", Quote(kPageBindingName));
    Replace(script, "%REPLY%", Quote(kPageReplyFunction));
    // The lock covers only the read of the router list. The text substitutions above need no lock.
    std::lock_guard<std::mutex> lock(gPageMutex);
    for (const auto& [key, config] : gPageRouters) {
        script += "  defineRouter(" + Quote(config.jsQueryFunction) + ", " + Quote(config.jsCancelFunction) + ");\n";
    }
    script += "})();\n";
    return script;
}

RefPtr<MessageRouterRendererSide> MessageRouterRendererSide::Create(const MessageRouterConfig& config) {
    return RefPtr<MessageRouterRendererSide>(new MessageRouterRendererSide(config));
}

// Names that are not identifiers, or a query name equal to the cancel name, are logged and never
// registered. Equal names would make the cancel function overwrite the query function on the same
// window property. An unregistered router's destructor then finds nothing to erase.
MessageRouterRendererSide::MessageRouterRendererSide(const MessageRouterConfig& config) : config_(config) {
    if (!IsIdentifier(config.jsQueryFunction) || !IsIdentifier(config.jsCancelFunction) ||
        config.jsQueryFunction == config.jsCancelFunction) {
        BZ_LOG(LOG_ERROR, "MessageRouterRendererSide", "page function names not usable: " << config.jsQueryFunction
                                                       << ", " << config.jsCancelFunction);
        return;
    }
    std::lock_guard<std::mutex> lock(gPageMutex);
    gPageRouters.emplace_back(this, config);
}

MessageRouterRendererSide::~MessageRouterRendererSide() {
    std::lock_guard<std::mutex> lock(gPageMutex);
    // Removes only this router's entry. Scripts already built keep its page functions.
    std::erase_if(gPageRouters, [this](const auto& entry) { return entry.first == this; });
}

}  // namespace bzweb
