/*
 * Checks the MQTT report transport against a local Mosquitto broker. A subscriber owned by the
 * test runs libmosquitto's threaded loop and collects what the broker forwards. Its callbacks fill
 * shared state under a mutex and signal a condition variable that the test waits on. One test
 * publishes two documents and expects them delivered and received intact and in order. The other
 * stops the broker and expects retries until a new broker on the same port takes the report.
 */
#include <gtest/gtest.h>
#include <mosquitto.h>

#include <condition_variable>
#include <mutex>

#include "report/MqttTransport.h"
#include "support/MosquittoBroker.h"

using namespace std::chrono_literals;
using report::CMqttTransport;
using report::Outcome;

namespace {

constexpr const char* kTopic = "quendrix/ST-1/units";

// A client of the test's own that subscribes to a topic at QoS 1 and keeps what arrives.
class CSubscriber {
 public:
  CSubscriber(int port, const std::string& topic) {
    mosquitto_lib_init();
    // Passes this as user data so the callbacks, which run on the loop thread, can reach the
    // object.
    client_ = mosquitto_new(nullptr, true, this);
    // Callbacks are captureless lambdas so they convert to the C function pointers libmosquitto
    // takes.
    mosquitto_subscribe_callback_set(client_, [](mosquitto*, void* self, int, int, const int*) {
      auto& me = *static_cast<CSubscriber*>(self);
      std::lock_guard lock(me.mutex_);
      me.subscribed_ = true;
      me.changed_.notify_all();
    });
    mosquitto_message_callback_set(client_, [](mosquitto*, void* self, const mosquitto_message* message) {
      auto& me = *static_cast<CSubscriber*>(self);
      std::lock_guard lock(me.mutex_);
      me.messages_.emplace_back(message->topic,
                                std::string(static_cast<const char*>(message->payload), message->payloadlen));
      me.changed_.notify_all();
    });
    mosquitto_connect(client_, "127.0.0.1", port, 60);
    // The broker's acknowledgement is read by the loop thread started next, which then calls the
    // subscribe callback.
    mosquitto_subscribe(client_, nullptr, topic.c_str(), 1);
    mosquitto_loop_start(client_);
  }
  // Disconnecting first lets the loop thread end; loop_stop with force false then joins it before
  // the client is freed.
  ~CSubscriber() {
    mosquitto_disconnect(client_);
    mosquitto_loop_stop(client_, false);
    mosquitto_destroy(client_);
  }

  bool WaitSubscribed() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 10s, [&] { return subscribed_; });
  }
  // (topic, payload) of each message, once `count` arrived or 10 s passed.
  std::vector<std::pair<std::string, std::string>> Wait(size_t count) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, 10s, [&] { return messages_.size() >= count; });
    // Returns a copy taken under the lock, which may hold fewer than count messages if 10 s
    // passed.
    return messages_;
  }

 private:
  mosquitto* client_ = nullptr;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool subscribed_ = false;
  std::vector<std::pair<std::string, std::string>> messages_;
};

CMqttTransport::Options To(int port) {
  CMqttTransport::Options options;
  options.Host = "127.0.0.1";
  options.Port = port;
  options.Topic = kTopic;
  options.Timeout = 5000ms;
  return options;
}

}  // namespace

TEST(MqttTransport, PublishesEachReportAndCountsItDeliveredOnTheBrokersAcknowledgement) {
  CMosquittoBroker broker;
  ASSERT_EQ(broker.Error(), "");
  CSubscriber subscriber(broker.Port(), "quendrix/#");
  // A message published before the subscription is acknowledged would not reach this subscriber.
  ASSERT_TRUE(subscriber.WaitSubscribed());
  CMqttTransport transport(To(broker.Port()));
  const std::string documents[] = {R"({"schema_version":1,"id":1})", R"({"schema_version":1,"id":2})"};
  for (int i = 0; i < 2; ++i) {
    const auto outcome = transport.Deliver(i + 1, documents[i]);
    EXPECT_EQ(outcome.Kind, Outcome::Delivered) << outcome.Answer;
    // The outcome text names the topic the report went to.
    EXPECT_NE(outcome.Answer.find(kTopic), std::string::npos) << outcome.Answer;
  }
  const auto messages = subscriber.Wait(2);
  ASSERT_EQ(messages.size(), 2u);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(messages[i].first, kTopic);
    EXPECT_EQ(messages[i].second, documents[i]);
  }
}

TEST(MqttTransport, ABrokerThatIsGoneRetriesAndTheNextBrokerTakesTheReport) {
  // Held by pointer so it can be destroyed mid-test, leaving its port with nobody listening.
  auto broker = std::make_unique<CMosquittoBroker>();
  ASSERT_EQ(broker->Error(), "");
  const int port = broker->Port();
  CMqttTransport transport(To(port));
  EXPECT_EQ(transport.Deliver(1, "{}").Kind, Outcome::Delivered);
  broker.reset();
  const auto gone = transport.Deliver(2, "{}");
  EXPECT_EQ(gone.Kind, Outcome::Retry);
  // The failure text names the broker's host and port.
  EXPECT_NE(gone.Answer.find("127.0.0.1:" + std::to_string(port)), std::string::npos) << gone.Answer;
  EXPECT_EQ(transport.Deliver(2, "{}").Kind, Outcome::Retry);  // still nobody there
  // A new broker on the same port: the same transport reconnects and job 2 goes through.
  CMosquittoBroker back(port);
  ASSERT_EQ(back.Error(), "");
  EXPECT_EQ(transport.Deliver(2, "{}").Kind, Outcome::Delivered);
}
