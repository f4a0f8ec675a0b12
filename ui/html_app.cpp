/*
 * Connects the program's windows to the engine's message router on both sides of the process
 * boundary. In the renderer, HtmlRenderProcessHandler makes the renderer-side router once the page
 * engine is up, forwards context creation and release to it, and reports focus changes to the game
 * handler. In the browser process each HtmlClient makes its router and query handler in
 * OnAfterCreated, forwards process messages, navigations and renderer ends while the router
 * exists, and takes both down in OnBeforeClose.
 */
#include "ui/html_app.h"

#include "client/gamehandler/game_handler.h"
#include "ui/html_windows.h"
#include "ui/query_dispatcher.h"

using namespace bzweb;

// A function-local static lives for the whole program, which the handlers and clients need because
// they keep the record only by reference in config_.
const MessageRouterConfig& htmlRouterConfig() {
    static const MessageRouterConfig config{"cefQuery", "cefQueryCancel"};
    return config;
}

void HtmlRenderProcessHandler::OnWebKitInitialized() { router_ = MessageRouterRendererSide::Create(config_); }

void HtmlRenderProcessHandler::OnContextCreated(RefPtr<WebBrowser> browser, RefPtr<WebFrame> frame) {
    if (router_) router_->OnContextCreated(browser, frame);
}

void HtmlRenderProcessHandler::OnContextReleased(RefPtr<WebBrowser> browser, RefPtr<WebFrame> frame) {
    if (router_) router_->OnContextReleased(browser, frame);
    // The document and its focused field are gone.
    OnFocusedNodeChanged(browser, frame, false);
}

void HtmlRenderProcessHandler::OnFocusedNodeChanged(RefPtr<WebBrowser> browser, RefPtr<WebFrame>, bool editable) {
    HtmlWindow window{};
    if (htmlWindowOf(browser, window)) getGameHandler().setPageTextFocus(window, editable);
}

HtmlApp::HtmlApp(const MessageRouterConfig& config)
    : renderProcessHandler_(new HtmlRenderProcessHandler(config)), browserProcessHandler_(new HtmlBrowserProcessHandler) {}

bool HtmlQueryHandler::OnQuery(RefPtr<WebBrowser>, RefPtr<WebFrame>, int64_t, const std::string& request, bool,
                               RefPtr<QueryCallback> callback) {
    // The answer is given at once and true claims the query, so no query of this handler stays
    // pending.
    callback->Success(dispatchHtmlQuery(request, getHtmlRequests()));
    return true;
}

HtmlClient::HtmlClient(RefPtr<HtmlRenderHandler> renderHandler, const MessageRouterConfig& config)
    : renderHandler_(std::move(renderHandler)), contextMenuHandler_(new HtmlContextMenuHandler), config_(config) {}

HtmlClient::~HtmlClient() {
    // OnBeforeClose has already removed the handler and cleared router_ when it ran, so this only
    // acts for a client dropped before its browser closed.
    if (router_ && queryHandler_) router_->RemoveHandler(queryHandler_.get());
}

bool HtmlClient::OnProcessMessageReceived(RefPtr<WebBrowser> browser, RefPtr<WebFrame> frame, ProcessId sourceProcess,
                                          RefPtr<ProcessMessage> message) {
    return router_ && router_->OnProcessMessageReceived(browser, frame, sourceProcess, message);
}

void HtmlClient::OnAfterCreated(RefPtr<WebBrowser>) {
    if (router_) return;
    router_ = MessageRouterBrowserSide::Create(config_);
    queryHandler_ = std::make_unique<HtmlQueryHandler>();
    router_->AddHandler(queryHandler_.get(), false);
}

void HtmlClient::OnBeforeClose(RefPtr<WebBrowser> browser) {
    if (!router_) return;
    router_->OnBeforeClose(browser);
    // The handler leaves the router before it is freed, because the router holds only its raw
    // pointer.
    router_->RemoveHandler(queryHandler_.get());
    queryHandler_.reset();
    router_ = nullptr;
}

bool HtmlClient::OnBeforeBrowse(RefPtr<WebBrowser> browser, RefPtr<WebFrame> frame, const std::string&, bool, bool) {
    if (router_) router_->OnBeforeBrowse(browser, frame);
    // False never blocks a navigation.
    return false;
}

void HtmlClient::OnRenderProcessTerminated(RefPtr<WebBrowser> browser, TerminationStatus) {
    if (router_) router_->OnRenderProcessTerminated(browser);
}
