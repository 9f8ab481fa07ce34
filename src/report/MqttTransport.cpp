/*
 * Publishes reports over one libmosquitto client with no thread of its own: Connect and Deliver
 * call LoopUntil, which runs mosquitto_loop in kLoopSliceMs slices until a condition holds or
 * Timeout passes. The static callbacks run inside those loop calls with the object as user data,
 * storing the broker's CONNACK code in connack_ and each acknowledged message id in acked_.
 * Deliver connects if needed, publishes at QoS 1, waits for its id to show up in acked_, and
 * disconnects after any failure so the next report starts a fresh connection.
 */
#include "report/MqttTransport.h"

#include <mosquitto.h>

#include <mutex>

namespace report {
namespace {

constexpr int kKeepAliveSeconds = 60;
// The network loop waits at most this long per turn, so that Timeout is kept to this much.
constexpr int kLoopSliceMs = 100;
// Given to mosquitto_tls_set as the CA folder only when no CaFile is set.
constexpr const char* kSystemCaFolder = "/etc/ssl/certs";

void InitMosquitto() {
  static std::once_flag once;
  std::call_once(once, [] { mosquitto_lib_init(); });
}

const char* OrNull(const std::string& text) { return text.empty() ? nullptr : text.c_str(); }

}  // namespace

CMqttTransport::CMqttTransport(Options options) : options_(std::move(options)) {
  InitMosquitto();
  // A null client id with a clean session lets the broker pick the id; `this` becomes the user
  // data the callbacks cast back, so the object must stay where it is.
  client_ = mosquitto_new(nullptr, true, this);
  if (!client_) return;
  mosquitto_connect_callback_set(client_, OnConnect);
  mosquitto_publish_callback_set(client_, OnPublish);
  // User goes to the broker only together with a token.
  if (!options_.Token.empty()) mosquitto_username_pw_set(client_, options_.User.c_str(), options_.Token.c_str());
  if (options_.Tls) {
    mosquitto_tls_set(client_, OrNull(options_.CaFile), options_.CaFile.empty() ? kSystemCaFolder : nullptr,
                      OrNull(options_.ClientCert), OrNull(options_.ClientKey), nullptr);
  }
}

CMqttTransport::~CMqttTransport() {
  Disconnect();
  mosquitto_destroy(client_);
}

void CMqttTransport::OnConnect(mosquitto*, void* self, int code) {
  static_cast<CMqttTransport*>(self)->connack_ = code;
}

void CMqttTransport::OnPublish(mosquitto*, void* self, int mid) {
  static_cast<CMqttTransport*>(self)->acked_.insert(mid);
}

std::string CMqttTransport::Where() const { return options_.Host + ":" + std::to_string(options_.Port); }

template <typename Done>
bool CMqttTransport::LoopUntil(Done done, std::string& why) {
  const auto deadline = std::chrono::steady_clock::now() + options_.Timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) {
      why = "no answer from the broker " + Where() + " within " + std::to_string(options_.Timeout.count()) + " ms";
      return false;
    }
    // The deadline is checked only between slices, so a wait can run past Timeout by about one
    // slice.
    if (const int code = mosquitto_loop(client_, kLoopSliceMs, 1); code != MOSQ_ERR_SUCCESS) {
      why = "lost the broker " + Where() + ": " + mosquitto_strerror(code);
      return false;
    }
  }
  return true;
}

std::string CMqttTransport::Connect() {
  if (connected_) return {};
  if (!client_) return "the MQTT client could not start";
  // Reset so LoopUntil waits for this connect's CONNACK and not an earlier one.
  connack_ = -1;
  if (const int code = mosquitto_connect(client_, options_.Host.c_str(), options_.Port, kKeepAliveSeconds);
      code != MOSQ_ERR_SUCCESS) {
    return "cannot reach the broker " + Where() + ": " +
           (code == MOSQ_ERR_ERRNO ? "connection failed" : mosquitto_strerror(code));
  }
  std::string why;
  if (!LoopUntil([this] { return connack_ >= 0; }, why)) {
    // Drops the half-made connection; connected_ stays false, so the next report connects again.
    mosquitto_disconnect(client_);
    return why;
  }
  if (connack_ != 0) {
    mosquitto_disconnect(client_);
    return "the broker " + Where() + " refused the connection: " + mosquitto_connack_string(connack_);
  }
  connected_ = true;
  // Acks from a previous session are dropped, since message ids can repeat in a new one.
  acked_.clear();
  return {};
}

void CMqttTransport::Disconnect() {
  if (!connected_) return;
  mosquitto_disconnect(client_);
  connected_ = false;
}

DeliveryOutcome CMqttTransport::Deliver(int64_t /*id: in the document*/, std::string_view document) {
  if (std::string why = Connect(); !why.empty()) return {Outcome::Retry, why, std::nullopt};
  int mid = 0;
  // QoS 1 and not retained; the broker's PUBACK for `mid` is what counts as delivery.
  const int code = mosquitto_publish(client_, &mid, options_.Topic.c_str(), static_cast<int>(document.size()),
                                     document.data(), 1, false);
  // Too large for the broker will not change on a retry, so the report is refused.
  if (code == MOSQ_ERR_PAYLOAD_SIZE || code == MOSQ_ERR_OVERSIZE_PACKET) {
    return {Outcome::Refused, std::string("the broker takes no report this large: ") + mosquitto_strerror(code),
            std::nullopt};
  }
  std::string why =
      code == MOSQ_ERR_SUCCESS ? std::string() : std::string("cannot publish: ") + mosquitto_strerror(code);
  // erase both tests for the id and consumes it, so acked_ does not grow; the wait runs only when
  // publishing succeeded.
  if (why.empty() && LoopUntil([&] { return acked_.erase(mid) > 0; }, why)) {
    return {Outcome::Delivered, "PUBACK from " + Where() + " on " + options_.Topic, std::nullopt};
  }
  // After a timeout or a lost connection the next Deliver reconnects with a clean session and
  // publishes the document again.
  Disconnect();
  return {Outcome::Retry, why, std::nullopt};
}

}  // namespace report
