// An in-memory Event Log API for tests: channels hold rendered event texts
// already in the order the query answers them; failures are injectable per
// event and per call, and every handle handed out is tracked so a test can
// check that all of them were closed.
#pragma once

#include <algorithm>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "common/text.hpp"
#include "common/time_util.hpp"
#include "platform/clock.hpp"
#include "platform/event_log.hpp"
#include "support/fixed_now.hpp"
#include "support/scoped_seam.hpp"

namespace zov::test {

class FakeEventLog final : public platform::EventLogApi {
 public:
  struct Event {
    std::string xml;
    bool probe_refuses = false;  // the size probe fails with another code than 122
    bool render_fails = false;   // the second render call fails
  };
  struct Call {
    std::string channel;
    std::string query;
    std::uint32_t flags = 0;
  };

  // A channel's events for every query; `select` may pick per query text.
  std::map<std::string, std::vector<Event>> channels;
  std::function<std::vector<Event>(const std::string& channel, const std::string& query)> select;
  std::map<std::string, std::uint32_t> open_errors;  // channel -> code of a refused EvtQuery
  int fail_next_after_batches = -1;                  // EvtNext fails from this batch on
  std::vector<std::uint32_t> batch_requests;         // what each EvtNext asked for
  std::vector<std::uint32_t> timeouts;

  void add(const std::string& channel, std::string xml) { channels[channel].push_back(Event{std::move(xml)}); }

  std::vector<Call> calls() const {
    std::lock_guard lock(mu_);
    return calls_;
  }
  std::size_t open_handles() const {
    std::lock_guard lock(mu_);
    return open_.size();
  }

  platform::EvtHandle query(std::u16string_view channel16, std::u16string_view query16, std::uint32_t flags,
                            std::uint32_t* error) override {
    std::lock_guard lock(mu_);
    const std::string channel = text::utf16_to_utf8(channel16);
    const std::string q = text::utf16_to_utf8(query16);
    calls_.push_back(Call{channel, q, flags});
    if (auto it = open_errors.find(channel); it != open_errors.end()) {
      *error = it->second;
      return 0;
    }
    Query out;
    if (select)
      out.events = select(channel, q);
    else if (auto it = channels.find(channel); it != channels.end())
      out.events = it->second;
    const auto h = ++last_;
    queries_[h] = std::move(out);
    open_.insert(h);
    return h;
  }

  bool next(platform::EvtHandle query, std::uint32_t wanted, platform::EvtHandle* out, std::uint32_t timeout_ms,
            std::uint32_t* returned, std::uint32_t* error) override {
    std::lock_guard lock(mu_);
    batch_requests.push_back(wanted);
    timeouts.push_back(timeout_ms);
    *returned = 0;
    auto& q = queries_.at(query);
    if (fail_next_after_batches >= 0 && q.batches >= fail_next_after_batches) {
      *error = 1460;  // ERROR_TIMEOUT
      return false;
    }
    ++q.batches;
    if (q.next >= q.events.size()) {
      *error = platform::win32::kNoMoreEvtItems;
      return false;
    }
    while (*returned < wanted && q.next < q.events.size()) {
      const auto h = ++last_;
      events_[h] = q.events[q.next++];
      open_.insert(h);
      out[(*returned)++] = h;
    }
    return true;
  }

  bool render_xml(platform::EvtHandle event, char16_t* buffer, std::uint32_t buffer_bytes, std::uint32_t* used,
                  std::uint32_t* error) override {
    std::lock_guard lock(mu_);
    const Event& e = events_.at(event);
    const std::u16string wide = text::utf8_to_utf16(e.xml);
    const auto needed = static_cast<std::uint32_t>((wide.size() + 1) * 2);
    *used = needed;
    if (buffer == nullptr) {
      *error = e.probe_refuses ? 13u : platform::win32::kInsufficientBuffer;  // 13: ERROR_INVALID_DATA
      return false;
    }
    if (e.render_fails || buffer_bytes < needed) {
      *error = e.render_fails ? 13u : platform::win32::kInsufficientBuffer;
      return false;
    }
    std::copy(wide.begin(), wide.end(), buffer);
    buffer[wide.size()] = u'\0';
    return true;
  }

  void close(platform::EvtHandle handle) override {
    std::lock_guard lock(mu_);
    open_.erase(handle);
  }

 private:
  struct Query {
    std::vector<Event> events;
    std::size_t next = 0;
    int batches = 0;
  };
  mutable std::mutex mu_;
  std::vector<Call> calls_;
  platform::EvtHandle last_ = 0;
  std::map<platform::EvtHandle, Query> queries_;
  std::map<platform::EvtHandle, Event> events_;
  std::set<platform::EvtHandle> open_;
};

using ScopedEventLog = ScopedSeam<platform::EventLogApi, &platform::set_event_log_api_for_tests>;

}  // namespace zov::test
