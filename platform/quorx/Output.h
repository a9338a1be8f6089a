#pragma once
// The readiness side of a dataflow machine.
//
// A Consumer takes part in the machine's readiness: it has a readiness handler that the root
// runs at the end of its initialization, at the end of the first pass, on every change of a scan
// flag that feeds it (or of the deferred stream's generation), and on every run of its own task.
// An Output is a consumer with a ready flag in the machine's OutputState. Its handler follows
// the frame's steps:
//   1. nothing before the machine is initialized;
//   2. an output already ready traces " already ready, not reconciling." and stops;
//   3. it stops while a scan flag that feeds it is not set;
//   4. before the first pass has ended it runs the root's handleInitialScanDone and stops;
//   5. an output fed by the deferred stream waits (asynchronous machines) until the stream has
//      reached the generation recorded when every scan completed;
//   6. it traces "Input scans for <output> complete", reconciles (a reconciling output may
//      yield here and stays not ready), and becomes ready. An output never becomes not ready.
// Feeds say which scan flags feed a consumer: every flag (the default), some, or none with the
// deferred stream's generation instead.

#include <cstddef>
#include <initializer_list>
#include <string>
#include <vector>

namespace Quorx {

class Root;

class Feeds {
 public:
  static Feeds all() { return Feeds(Kind::all, {}); }
  static Feeds of(std::initializer_list<std::size_t> flags) { return Feeds(Kind::some, flags); }
  static Feeds of(std::vector<std::size_t> flags) { return Feeds(Kind::some, std::move(flags)); }
  static Feeds generation() { return Feeds(Kind::generation, {}); }

  bool flag(std::size_t i) const;
  bool byGeneration() const noexcept { return kind_ == Kind::generation; }
  // Every feeding flag is set.
  bool complete(Root const &root) const;

 private:
  enum class Kind { all, some, generation };
  Feeds(Kind k, std::vector<std::size_t> flags) : kind_(k), flags_(std::move(flags)) {}
  Kind kind_;
  std::vector<std::size_t> flags_;
};

class Consumer {
 public:
  Consumer(Root &root, std::string name, Feeds feeds);
  Consumer(Consumer const &) = delete;
  Consumer &operator=(Consumer const &) = delete;
  virtual ~Consumer();

  std::string const &name() const noexcept { return name_; }
  Feeds const &feeds() const noexcept { return feeds_; }
  Root &root() const noexcept { return root_; }

  virtual void handleInputReady() = 0;

 protected:
  friend class Root;
  // Asynchronous machines, at initialization: create (or keep) the consumer's task.
  virtual void initializeTask() {}
  // At initialization, after the argument checks: decide whether to reconcile.
  virtual void initializeReconciling() {}
  // The root's notification switch: the consumer's task subscription.
  virtual void activeIs(bool) {}
  // A keyed output that reconciles at start.
  virtual bool reconciledOutput() const noexcept { return false; }

  Root &root_;
  std::string const name_;
  Feeds const feeds_;
};

class Output : public Consumer {
 public:
  Output(Root &root, std::string name, Feeds feeds = Feeds::all());

  std::size_t outputIndex() const noexcept { return index_; }
  bool outputReady() const;
  void handleInputReady() final;

 protected:
  // Step 5: false holds the output back.
  virtual bool inputsGate() const;
  // Step 6: false when the reconciliation yielded.
  virtual bool reconcile() { return true; }
  // After the reconciliation, before the ready flag is set.
  virtual void reconcileEnd() {}

 private:
  std::size_t index_;
};

// An output that is an event sink (a change set): never reconciled, ready once the scans that
// feed it have completed the second pass. The ready output of a machine is one too.
class EventSinkOutput : public Output {
 public:
  using Output::Output;
};

}  // namespace Quorx
