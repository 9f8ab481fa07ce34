#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "support/PostgresCluster.h"

// The server of a line's shared record for the window tests: one throwaway PostgreSQL
// cluster per test suite (Start in SetUpTestSuite, Stop in TearDownTestSuite) and a fresh
// database for every test, so tests stay independent. Window thread only.
class LineServer {
 public:
  static void Start() { cluster_ = std::make_unique<CPostgresCluster>(); }
  static void Stop() { cluster_.reset(); }
  static CPostgresCluster& Cluster() { return *cluster_; }

  // The URI of a new empty database; empty, with the test failed, when none can be made.
  static std::string FreshDatabase() {
    if (!cluster_ || !cluster_->Error().empty()) {
      ADD_FAILURE() << "no server for the line's record: " << (cluster_ ? cluster_->Error() : "not started");
      return {};
    }
    const std::string name = "line_" + std::to_string(++databases_);
    if (!cluster_->CreateDatabase(name)) {
      ADD_FAILURE() << cluster_->Error();
      return {};
    }
    return cluster_->Uri(name);
  }

 private:
  inline static std::unique_ptr<CPostgresCluster> cluster_;
  inline static int databases_ = 0;
};
