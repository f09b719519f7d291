#pragma once
// Dialog: a non-modal message box. `show` returns at once on any thread; the
// box opens on the main thread and the callback runs when the user answers
// (true for the accepting button). A box that cannot be opened is dropped
// and its callback never runs.
#include <functional>
#include <optional>
#include <string>

namespace murmel::platform {

enum class DialogKind { Info, Warning, Error };

struct DialogContent {
  std::string title;
  std::string message;
  DialogKind kind = DialogKind::Info;
  // Both absent: the single default button. Otherwise an accepting and a
  // declining button with these labels.
  std::optional<std::string> accept_label;
  std::optional<std::string> decline_label;
};

class Dialog {
 public:
  using Answered = std::function<void(bool accepted)>;
  virtual ~Dialog() = default;
  virtual void show(DialogContent content, Answered on_answer) = 0;
};

}  // namespace murmel::platform
