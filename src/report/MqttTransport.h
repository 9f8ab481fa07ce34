#pragma once

#include <chrono>
#include <set>
#include <string>

#include "report/ReportTransport.h"

struct mosquitto;

namespace report {

// Publishes each report to an MQTT broker through libmosquitto, QoS 1, not retained: a report
// counts as delivered once the broker's PUBACK for it arrived within Timeout. One connection,
// made at the first report and again after one was lost; a clean session, so a report whose
// PUBACK did not come is published again on the next try (the receiver drops it by the id in
// the document). With a token, the station's name is the user and the token the password.
// A broker that does not answer, refuses the connection or drops it retries; a document
// larger than the broker's limit is refused.
class CMqttTransport : public CReportTransport {
 public:
  struct Options {
    std::string Host;
    int Port = 1883;
    bool Tls = false;
    std::string Topic;  // with {station} already replaced (TopicFor)
    std::string User;   // with a token only
    std::string Token;
    std::string ClientCert, ClientKey, CaFile;  // Tls only; no CaFile: the system's CAs
    std::chrono::milliseconds Timeout{10000};   // connecting, and a PUBACK after publishing
  };

  explicit CMqttTransport(Options options);
  ~CMqttTransport() override;
  CMqttTransport(const CMqttTransport&) = delete;
  CMqttTransport& operator=(const CMqttTransport&) = delete;

  DeliveryOutcome Deliver(int64_t id, std::string_view document) override;

 private:
  // Connects unless connected; empty on success, else why not.
  std::string Connect();
  void Disconnect();
  // Runs the client's network loop until `done` or Timeout; false on a lost connection or
  // when the time ran out, with `why` set.
  template <typename Done>
  bool LoopUntil(Done done, std::string& why);
  std::string Where() const;

  static void OnConnect(mosquitto*, void* self, int code);
  static void OnPublish(mosquitto*, void* self, int mid);

  const Options options_;
  mosquitto* client_ = nullptr;
  bool connected_ = false;
  int connack_ = -1;     // the broker's answer to the last connect; -1 while none came
  std::set<int> acked_;  // message ids whose PUBACK arrived and that Deliver has not taken
};

}  // namespace report
