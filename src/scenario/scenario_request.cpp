// The request mailbox: one named request pending at a time (the last posted wins), taken by
// the next wait of the outermost run and handed to the handler registered under its name.
#include "core/dev_trace.h"
#include "platform/sjis.h"
#include "scenario/scenario.h"

HRESULT VeskScenario::RegisterRequest(const char* name, IGScRequestProc* handler) {
  if (!name) return S_OK;
  if (!handler) {
    requests_.erase(name);
    return S_OK;
  }
  RequestEntry& entry = requests_[name];
  entry.handler = ref_ptr<IGScRequestProc>(handler);
  entry.disabled = false;
  return S_OK;
}

HRESULT VeskScenario::SetRequestDisabled(const char* name, bool on) {
  auto it = name ? requests_.find(name) : requests_.end();
  if (it == requests_.end()) return E_FAIL;
  it->second.disabled = on;
  return S_OK;
}

bool VeskScenario::IsRequestDisabled(const char* name) {
  auto it = name ? requests_.find(name) : requests_.end();
  return it != requests_.end() && it->second.disabled;
}

HRESULT VeskScenario::EnableRequests(bool on) {
  requests_enabled_ = on;
  return S_OK;
}

HRESULT VeskScenario::PostRequest(const char* name, const char* parameter) {
  if (!name) name = "";
  if (!requests_enabled_ || IsRequestDisabled(name)) return S_OK;
  pending_name_ = name;
  pending_parameter_ = parameter ? parameter : "";
  return S_OK;
}

const char* VeskScenario::GetPendingRequest() {
  if (pending_name_.empty() || IsProcessingRequest()) return nullptr;
  return pending_name_.c_str();
}

HRESULT VeskScenario::CancelRequest() {
  pending_name_.clear();
  pending_parameter_.clear();
  return S_OK;
}

VESK_SC_SEQ_RESULT VeskScenario::ProcessRequest() {
  // The first wait after a save point is when its page is staged: the thumbnail is taken then.
  if (save_point_.thumbnail_pending) CaptureThumbnail();
  if (run_depth_ != 1 || !GetPendingRequest()) return SC_SEQ_CONTINUE;

  // Emptied before the handler runs, so that what the handler posts waits for the next pass.
  processing_name_ = std::move(pending_name_);
  processing_parameter_ = std::move(pending_parameter_);
  CancelRequest();

  VESK_SC_SEQ_RESULT result = SC_SEQ_NONE;
  auto it = requests_.find(processing_name_);
  if (it != requests_.end() && it->second.handler) {
    // The handler may register or remove handlers: hold it across the call.
    ref_ptr<IGScRequestProc> handler = it->second.handler;
    result = handler->Invoke(processing_name_.c_str(), processing_parameter_.c_str(), this);
  } else {
    DevTrace(SJ("未定義のリクエストがコールされました（%s :%s）"), processing_name_.c_str(),
             processing_parameter_.c_str());
  }
  processing_name_.clear();
  processing_parameter_.clear();
  return result;
}
