// murmel-devbridge: the native side of the program for browser tests. The
// shell's own set-up step on the platform doubles, in a temporary data
// folder, with the catalogue's model served from 127.0.0.1; the pages and
// their calls and events over HTTP on 127.0.0.1, for the run's token only.
//
// Prints one JSON line on standard output once it serves:
//   {"port":N,"token":"…","data_dir":"…","model_host":"https://127.0.0.1:M","history":["murmel-….wav",…]}
// and runs until SIGTERM, SIGINT or the end of its standard input.
//
//   --seed-model            the stand-in model is in the models folder at the start
//   --settings JSON         members laid over the default settings record
//   --dictation SECONDS:TEXT  one history entry through the history manager (repeatable)
//   --locale TAG            the locale the pages are told ("pt-BR")
//   --model-folder DIR      the model to host (default: the generated stand-in)
#include <spdlog/sinks/stdout_sinks.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <thread>

#include "dev_core.h"
#include "http_bridge.h"
#include "model_host.h"
#include "models/model_catalogue.h"
#include "platform/assets.h"
#include "platform/linux/glib_main_loop.h"
#include "platform/linux/termination_signals.h"
#include "util/log.h"

namespace murmel::generated {
platform::EmbeddedAssetTable pages();
}

namespace murmel::devbridge {
namespace {

namespace fs = std::filesystem;

struct Dictation {
  double seconds = 0;
  std::string text;
};

struct Arguments {
  bool seed_model = false;
  nlohmann::json settings = nlohmann::json::object();
  std::vector<Dictation> dictations;
  std::string locale;
  fs::path model_folder = MURMEL_STANDIN_MODEL;
};

int usage(const std::string& problem) {
  std::fprintf(stderr, "murmel-devbridge: %s\n", problem.c_str());
  return 2;
}

std::optional<std::string> parse(int argc, char** argv, Arguments& args) {
  for (int i = 1; i < argc; ++i) {
    const std::string flag = argv[i];
    auto value = [&]() -> std::optional<std::string> {
      if (i + 1 >= argc) return std::nullopt;
      return std::string(argv[++i]);
    };
    if (flag == "--seed-model") {
      args.seed_model = true;
    } else if (flag == "--settings") {
      auto text = value();
      if (!text) return "--settings needs a JSON object";
      args.settings = nlohmann::json::parse(*text, nullptr, false);
      if (!args.settings.is_object()) return "--settings needs a JSON object";
    } else if (flag == "--dictation") {
      auto text = value();
      auto colon = text ? text->find(':') : std::string::npos;
      if (colon == std::string::npos) return "--dictation needs SECONDS:TEXT";
      char* end = nullptr;
      const double seconds = std::strtod(text->c_str(), &end);
      if (end != text->c_str() + colon || !(seconds > 0 && seconds < 600)) return "--dictation needs SECONDS:TEXT";
      args.dictations.push_back({seconds, text->substr(colon + 1)});
    } else if (flag == "--locale") {
      auto text = value();
      if (!text) return "--locale needs a tag";
      args.locale = *text;
    } else if (flag == "--model-folder") {
      auto text = value();
      if (!text) return "--model-folder needs a folder";
      args.model_folder = *text;
    } else {
      return "unknown argument " + flag;
    }
  }
  return std::nullopt;
}

// A folder of our own for the model host's authority, removed at the end.
struct ScratchFolder {
  ScratchFolder() {
    std::string pattern = (fs::temp_directory_path() / "murmel-devbridge-XXXXXX").string();
    if (::mkdtemp(pattern.data())) path = pattern;
  }
  ~ScratchFolder() {
    std::error_code ec;
    if (!path.empty()) fs::remove_all(path, ec);
  }
  fs::path path;
};

// What runs on the main loop once it turns: the core, the history, the server.
struct Session {
  std::unique_ptr<DevCore> core;
  std::unique_ptr<HttpBridge> bridge;
  nlohmann::json announced;
};

util::Status open_session(Session& session, const Arguments& args, std::shared_ptr<platform::MainLoop> loop,
                          const ModelHost& host) {
  DevCoreOptions options;
  options.resources = MURMEL_RESOURCES_DIR;
  options.download_base = host.base_url();
  options.ca_file = host.ca_file();
  options.settings = args.settings;
  options.locale = args.locale;
  if (args.seed_model) options.seeded_models.emplace_back(args.model_folder, std::string(models::kParakeetV3Filename));
  session.core = std::make_unique<DevCore>(loop, std::move(options));
  if (auto started = session.core->start(); !started) return started;

  auto history = nlohmann::json::array();
  for (const auto& dictation : args.dictations) {
    auto saved = session.core->save_dictation(dictation.seconds, dictation.text);
    if (!saved) return util::fail("cannot store a dictation: " + saved.error());
    history.push_back(*saved);
  }

  auto token = make_token();
  if (!token) return util::fail(token.error());
  HttpBridgeConfig config;
  config.loop = loop;
  config.dispatch = session.core->dispatch();
  config.services = session.core->services();
  config.pages = std::make_shared<platform::EmbeddedAssets>(generated::pages());
  config.token = *token;
  session.bridge = std::make_unique<HttpBridge>(std::move(config));
  HttpBridge* bridge = session.bridge.get();
  session.core->events().set_delivery(
      [bridge](std::string_view window, std::string_view event, const platform::EventPayload& payload) {
        return bridge->deliver(window, event, payload);
      });
  auto port = session.bridge->listen();
  if (!port) return util::fail(port.error());
  session.announced = {{"port", *port},
                       {"token", *token},
                       {"data_dir", session.core->data_dir().string()},
                       {"model_host", host.base_url()},
                       {"history", history}};
  return util::ok();
}

int run(int argc, char** argv) {
  Arguments args;
  if (auto problem = parse(argc, argv, args)) return usage(*problem);
  // Standard output carries the announcement only; the log goes to standard error.
  log::add_sink(std::make_shared<spdlog::sinks::stderr_sink_mt>());

  ScratchFolder scratch;
  if (scratch.path.empty()) return usage("no temporary folder");
  auto host = ModelHost::start(args.model_folder, scratch.path);
  if (!host) return usage(host.error());

  auto loop = std::make_shared<platform::GlibMainLoop>();
  platform::linux_impl::exit_loop_on_termination(*loop);
  Session session;
  int status = 0;
  (void)loop->post([&] {
    if (auto opened = open_session(session, args, loop, **host); !opened) {
      std::fprintf(stderr, "murmel-devbridge: %s\n", opened.error().c_str());
      status = 1;
      loop->exit(1);
      return;
    }
    std::cout << session.announced.dump() << std::endl;
  });
  // The test's end closes our standard input: then we end too.
  std::thread([loop] {
    char buffer[256];
    while (::read(STDIN_FILENO, buffer, sizeof buffer) > 0) {
    }
    loop->exit(0);
  }).detach();
  const int ended = loop->run();
  if (session.core) session.core->events().set_delivery(nullptr);
  session.bridge.reset();
  session.core.reset();
  return status ? status : ended;
}

}  // namespace
}  // namespace murmel::devbridge

int main(int argc, char** argv) { return murmel::devbridge::run(argc, argv); }
