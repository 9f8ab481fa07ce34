#include <gtest/gtest.h>

#include "report/ReportSetup.h"

using report::EndpointKind;
using report::ReadReportSetup;
using report::ReportKeys;

namespace {

ReportKeys Keys(std::string endpoint) {
  ReportKeys keys;
  keys.Endpoint = std::move(endpoint);
  keys.Enabled = "1";
  return keys;
}

}  // namespace

TEST(ReportSetup, ReadsEachKindOfEndpoint) {
  struct Case {
    const char* Endpoint;
    EndpointKind Kind;
    bool Tls;
    const char* Host;
    int Port;
  };
  const Case cases[] = {
      {"https://mes.plant.example/api/units", EndpointKind::Http, true, "", 0},
      {"http://10.1.2.3:8080/units?line=4", EndpointKind::Http, false, "", 0},
      {"mqtt://broker.plant:1884", EndpointKind::Mqtt, false, "broker.plant", 1884},
      {"mqtt://broker.plant", EndpointKind::Mqtt, false, "broker.plant", 1883},
      {"mqtts://[fd00::7]:8884", EndpointKind::Mqtt, true, "fd00::7", 8884},
      {"mqtts://broker", EndpointKind::Mqtt, true, "broker", 8883},
  };
  for (const Case& c : cases) {
    const auto setup = ReadReportSetup(Keys(c.Endpoint), "/srv/station/");
    ASSERT_TRUE(setup.On) << c.Endpoint << ": " << setup.Problem;
    EXPECT_EQ(setup.Name, c.Endpoint);
    EXPECT_EQ(setup.Endpoint.Kind, c.Kind) << c.Endpoint;
    EXPECT_EQ(setup.Endpoint.Tls, c.Tls) << c.Endpoint;
    EXPECT_EQ(setup.Endpoint.Host, c.Host) << c.Endpoint;
    EXPECT_EQ(setup.Endpoint.Port, c.Port) << c.Endpoint;
    EXPECT_EQ(setup.Endpoint.Url, c.Kind == EndpointKind::Http ? c.Endpoint : "") << c.Endpoint;
    EXPECT_EQ(setup.Topic, c.Kind == EndpointKind::Mqtt ? report::kDefaultTopic : "") << c.Endpoint;
  }
}

TEST(ReportSetup, AnchorsFilesInTheStationFolderAndKeepsTheTopic) {
  ReportKeys keys = Keys("mqtts://broker:8883");
  keys.TokenFile = "secrets/mes.token";
  keys.ClientCert = "/etc/quendrix/station.crt";
  keys.ClientKey = " station.key ";
  keys.CaFile = "plant-ca.pem";
  keys.Topic = "plant/{station}/done";
  const auto setup = ReadReportSetup(keys, "/srv/station/");
  ASSERT_TRUE(setup.On) << setup.Problem;
  EXPECT_EQ(setup.TokenFile, "/srv/station/secrets/mes.token");
  EXPECT_EQ(setup.ClientCert, "/etc/quendrix/station.crt");
  EXPECT_EQ(setup.ClientKey, "/srv/station/station.key");
  EXPECT_EQ(setup.CaFile, "/srv/station/plant-ca.pem");
  EXPECT_EQ(setup.Topic, "plant/{station}/done");
}

TEST(ReportSetup, ReportingIsOffWithoutEnabledAndOffWithAProblemWhenAKeyIsWrong) {
  struct Case {
    ReportKeys Keys;
    const char* Problem;  // what the problem must name; empty: off without one
  };
  auto with = [](const char* endpoint, auto change) {
    ReportKeys keys = Keys(endpoint);
    change(keys);
    return keys;
  };
  const auto none = [](ReportKeys&) {};
  const Case cases[] = {
      {with("https://mes/units", [](ReportKeys& k) { k.Enabled = ""; }), ""},
      {with("https://mes/units", [](ReportKeys& k) { k.Enabled = "0"; }), ""},
      {with("", none), "Endpoint="},
      {with("mes.plant/units", none), "https://, http://, mqtts:// or mqtt://"},
      {with("ftp://mes/units", none), "Endpoint=ftp://mes/units"},
      {with("https://", none), "needs a host"},
      {with("https://mes:s3cret@mes.plant/units", none), "TokenFile="},
      {with("mqtt://user:s3cret@broker:1883", none), "mqtt://***@broker:1883"},
      {with("https://mes/units now", none), "space"},
      {with("mqtt://broker:0", none), "1 to 65535"},
      {with("mqtt://broker:18x3", none), "1 to 65535"},
      {with("mqtt://:1883", none), "needs a host"},
      {with("mqtt://broker:1883/units", none), "Topic="},
      {with("http://mes/units", [](ReportKeys& k) { k.TokenFile = "mes.token"; }), "clear text"},
      {with("https://mes/units", [](ReportKeys& k) { k.ClientCert = "station.crt"; }), "ClientKey="},
      {with("mqtts://broker", [](ReportKeys& k) { k.ClientKey = "station.key"; }), "ClientCert="},
      {with("mqtt://broker", [](ReportKeys& k) { k.CaFile = "ca.pem"; }), "CaFile="},
      {with("mqtt://broker", [](ReportKeys& k) { k.Topic = "plant/+/units"; }), "Topic=plant/+/units"},
      {with("mqtt://broker", [](ReportKeys& k) { k.Topic = "plant/#"; }), "wildcard"},
  };
  for (const Case& c : cases) {
    const auto setup = ReadReportSetup(c.Keys, "/srv/");
    EXPECT_FALSE(setup.On) << c.Keys.Endpoint;
    if (*c.Problem == '\0') {
      EXPECT_EQ(setup.Problem, "") << c.Keys.Endpoint;
    } else {
      EXPECT_NE(setup.Problem.find(c.Problem), std::string::npos) << setup.Problem;
      EXPECT_NE(setup.Problem.find("[Report]"), std::string::npos) << setup.Problem;
      EXPECT_EQ(setup.Problem.find("s3cret"), std::string::npos) << setup.Problem;
    }
  }
}

TEST(ReportSetup, AStationNameCannotChangeTheTopicsLevels) {
  EXPECT_EQ(report::TopicFor("quendrix/{station}/units", "ST-01"), "quendrix/ST-01/units");
  EXPECT_EQ(report::TopicFor("{station}/a/{station}", "L1/+#"), "L1___/a/L1___");
  EXPECT_EQ(report::TopicFor("plant/units", "ST-01"), "plant/units");
}
