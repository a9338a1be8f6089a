/*
 * An input machine walks its collection with a CollectionScan and turns a key, whether from the
 * scan or from a notification, into a call of the root's stream method, with an empty optional
 * standing for a withdrawn key. The stream method does nothing unless open(); otherwise it updates
 * the output and lets the output object know which keys were named, which is what reconciliation
 * at start works from. Construction has two steps: the constructor sets up scans, outputs and
 * input slots and ends with handleInitialized(), and the static factory then switches notification
 * on.
 */
#pragma once
// Small dataflow machines on the runtime, each a short declaration plus its handlers:
//
// - FlatSm<In>: one level-0 input over `in.value[]` (a Values collection or a shared-memory
//   ValueTable); program "valueStream = from( in.value[] )" into( out.entry[ k ] ), a keyed
//   output reconciled at start.
// - TreeSm: a level-0 input over `dir.group[]` with one child machine per group watching the
//   group's `value[]`; program "memberStream = from( dir.group[].value[] )" into( out.lag[ g
//   ].member[ m ] ), a two-level keyed output.
// - CountSm: `in.value[]` grouped by value, into( out.entry[ v ] ) = the number of keys with
//   that value, through a group-by output.

#include <map>
#include <set>
#include <utility>
#include <vector>

#include "QuorxTestInputs.h"
#include "quorx/Children.h"
#include "quorx/CollectionScan.h"
#include "quorx/GroupByOutput.h"
#include "quorx/KeyedOutput.h"
#include "quorx/Pipeline.h"
#include "quorx/Root.h"
#include "zel/ValueFields.h"

namespace QuorxTest {

// One stream call as the tests compare it: value is empty for a withdrawal. Equality covers all
// three fields, so comparing two event vectors also checks their order.
struct Event {
  int group;
  int key;
  Zel::Optional<int> value;
  bool operator==(Event const &) const = default;
};

// The primary templates valueView and valueAttr have no body, so a new input type needs a
// specialization of both.
template <class In>
Quorx::View<int> valueView(In const *in);
template <>
inline Quorx::View<int> valueView<Values>(Values const *in) {
  // A null in gives a null collection instead of a crash, so an input machine can be constructed
  // without an entity; the assertion about it comes only when the machine is switched on.
  return Quorx::orderedView<int>([in] { return in ? &in->valueColl() : nullptr; });
}
template <>
inline Quorx::View<int> valueView<ValueTable>(ValueTable const *in) {
  return Quorx::tableView<int>([in] { return in ? &in->valueColl() : nullptr; });
}
template <class In>
Zel::AttrId valueAttr();
template <>
inline Zel::AttrId valueAttr<Values>() {
  return Values::attrValue_;
}
template <>
inline Zel::AttrId valueAttr<ValueTable>() {
  return ValueTable::attrValue_;
}

// A level-0 input machine over `in.value[]`, sending each key into M's valueStream.
template <class In, class M>
class ValuesSm0 : public Quorx::InputSmOf<In> {
 public:
  static Vorn::Ptr<ValuesSm0> ValuesSm0Is(Vorn::PtrConst<In> en, M *root) {
    auto sm = Vorn::make<ValuesSm0>(std::move(en), root);
    // Switched on only after make has returned, so whatever this sets off finds a complete object
    // that sm already owns.
    sm->hasNotificationActiveIs(true);
    return sm;
  }
  // The key handler looks the value up when it runs, so a key that has gone by then is sent as an
  // empty optional; the other handler sends an empty one regardless of what the collection holds.
  // The nullptr between them means that there is no nested level to scan, unlike in GroupDirSm0.
  ValuesSm0(Vorn::PtrConst<In> en, M *root)
      : Quorx::InputSmOf<In>(root, nullptr, "QuorxTest::QuorrCode::" + root->className() + "::ValuesSm0",
                             std::move(en)),
        scan0(*this, 0, root->streamIndex("valueStream"),
              {valueView<In>(this->en()), [this](int k) { machine()->eventToValueStream(k, this->en()->valueOf(k)); },
               nullptr, [this](int k) { machine()->eventToValueStream(k, {}); }, "value"}) {
    this->handleInitialized();
  }
  // The cast is unchecked and holds because the constructor accepts only an M as root.
  M *machine() const { return static_cast<M *>(this->root()); }
  Quorx::CollectionScan<int> scan0;

 protected:
  // Only the key is taken from the change, and the key type must match that of the collection. The
  // value comes from a fresh lookup in the key handler.
  void onInput(Zel::AttrId attr, Zel::Change const &c) override {
    if (attr == valueAttr<In>()) scan0.handleKey(c.key<int>());
  }
};

// ---- FlatSm ----

struct EntryOutputKeyType {
  int k0 = 0;
  // Tells a key that was set from the default one, since 0 is itself a possible key.
  bool k0Valid = false;
  void validate() { k0Valid = true; }
  EntryOutputKeyType() = default;
  ZEL_VALUE_FIELDS(EntryOutputKeyType, "QuorxTest::FlatSm::EntryOutputKeyType", k0, k0Valid);
};

// Events write straight to the output, and the keys they name count as seen; output_ then removes
// the keys that were left unnamed. With input {1: 10, 3: 30} and an output holding 1, 5 and 7, the
// events write 1 and 3, and reconciliation deletes 5 and 7.
template <class In>
class FlatSm : public Quorx::Root {
 public:
  using Output = Quorx::FlatKeyedOutput<EntryOutputKeyType>;
  using ValuesSm = ValuesSm0<In, FlatSm>;

  static Vorn::Ptr<FlatSm> FlatSmIs(Vorn::PtrConst<In> in, Vorn::Ptr<OutMap> out, Quorx::SmControl const &c,
                                    bool defaultSynchronous = false) {
    auto sm = Vorn::make<FlatSm>(std::move(in), std::move(out), c, defaultSynchronous);
    // With a synchronous control the scan and the reconciliation are finished when this returns,
    // so callers can check the output at once.
    sm->hasNotificationActiveIs(true);
    return sm;
  }

  FlatSm(Vorn::PtrConst<In> in, Vorn::Ptr<OutMap> out, Quorx::SmControl const &c, bool defaultSynchronous)
      : Quorx::Root({"QuorxTest::FlatSm", defaultSynchronous, {"valueStream"}}, c),
        in_(std::move(in)),
        out_(std::move(out)) {
    // Reconciliation deletes through entryDelCounted while the stream uses entryDel, so
    // out_->deletions counts reconciliation's removals alone.
    output_ = outputIs<Output>("outEntryOutput", Quorx::Feeds::all(),
                               typename Output::Hooks{Quorx::orderedView<int>([this] {
                                                        return out_ ? &out_->entryColl().container() : nullptr;
                                                      }),
                                                      [this](int k) { out_->entryDelCounted(k); }});
    // The input machine is made by the base through the second lambda, not here. This must stay
    // the first slot, because valuesSm0() reads slot 0 and casts it without a check.
    inputSlotIs(
        "valuesSm0", [this] { return in_.get(); }, [this] { return ValuesSm::ValuesSm0Is(in_, this); });
    handleInitialized();
  }

  // The stream entry.
  void eventToValueStream(int k, Zel::Optional<int> const &v) {
    // A closed machine drops the event entirely: it is neither recorded, nor marked as seen, nor
    // written.
    if (!open()) return;
    QTRACE(7, "valueStream = from( in.value[] ): k={} v={}", k, v);
    // There are no groups in this machine, so the group field is 0.
    events.push_back({0, k, v});
    // Done for deletions as well, because a key settled by an event must not be judged again by a
    // reconciliation walk that is paused. With 1, 2 and 3 in the output and 2 deleted by its
    // event, the walk removes only 1 and 3.
    output_->markSeen(k);
    if (v.has_value()) {
      QTRACE(7, "into( out.entry[ k ] ): inserting k1={}, value={}", k, v.value());
      out_->entryIs(k, v.value());
    } else {
      QTRACE(7, "into( out.entry[ k ] ): deleting k1={}", k);
      out_->entryDel(k);
    }
  }

  Output *output() const noexcept { return output_; }
  std::vector<Event> events;

  ValuesSm *valuesSm0() const { return static_cast<ValuesSm *>(inputSm(0)); }

 protected:
  void checkArgs() override {
    checkArg(in_ != nullptr, "in");
    checkArg(out_ != nullptr, "out");
  }

 private:
  Vorn::PtrConst<In> in_;
  Vorn::Ptr<OutMap> out_;
  // Set by outputIs in the constructor; this class never deletes it.
  Output *output_;
};

// ---- TreeSm ----

struct MemberOutputKeyType {
  int k0 = 0;
  int k1 = 0;
  // Each level has its own flag. A two-level walk that stopped at entry 1, member 2 has k0 = 1, k1
  // = 2 and k1Valid set in its bookmark.
  bool k0Valid = false;
  bool k1Valid = false;
  void validate() { k0Valid = k1Valid = true; }
  MemberOutputKeyType() = default;
  ZEL_VALUE_FIELDS(MemberOutputKeyType, "QuorxTest::TreeSm::MemberOutputKeyType", k0, k1, k0Valid, k1Valid);
};

// The two key levels are handled by two kinds of input machine: GroupDirSm0 keeps one GroupSm1 per
// group, and each GroupSm1 calls eventToMemberStream directly with its own smKey as the group. The
// parent never sees the member events.
class TreeSm : public Quorx::Root {
 public:
  using Output = Quorx::NestedKeyedOutput<MemberOutputKeyType>;

  static Vorn::Ptr<TreeSm> TreeSmIs(Vorn::PtrConst<GroupDir> dir, Vorn::Ptr<OutTree> out, Quorx::SmControl const &c) {
    auto sm = Vorn::make<TreeSm>(std::move(dir), std::move(out), c);
    sm->hasNotificationActiveIs(true);
    return sm;
  }
  TreeSm(Vorn::PtrConst<GroupDir> dir, Vorn::Ptr<OutTree> out, Quorx::SmControl const &c);

  void eventToMemberStream(int group, int member, Zel::Optional<int> const &v) {
    if (!open()) return;
    QTRACE(7, "memberStream = from( dir.group[].value[] ): group={} member={} v={}", group, member, v);
    events.push_back({group, member, v});
    output_->markSeen(group, member);
    // memberDel also drops the group's entry when its last member goes, so a withdrawal through
    // the stream leaves no empty entry behind.
    if (v.has_value())
      out_->memberIs(group, member, v.value());
    else
      out_->memberDel(group, member);
  }

  Output *output() const noexcept { return output_; }
  std::vector<Event> events;

  // Hangs below GroupDirSm0 by its parent argument and passes no root of its own. Its scan has no
  // stream index either: the top scan alone is tied to memberStream.
  class GroupSm1 : public Quorx::InputSmOf<Group> {
   public:
    static Vorn::Ptr<GroupSm1> GroupSm1Is(Vorn::PtrConst<Group> en, Quorx::InputSm *parent, int key) {
      auto sm = Vorn::make<GroupSm1>(std::move(en), parent, key);
      sm->hasNotificationActiveIs(true);
      return sm;
    }
    GroupSm1(Vorn::PtrConst<Group> en, Quorx::InputSm *parent, int key)
        : Quorx::InputSmOf<Group>(nullptr, parent, "QuorxTest::QuorrCode::TreeSm::GroupSm1", std::move(en)),
          smKey(key),
          scan0(*this, 0, std::nullopt,
                {valueView<Values>(this->en()),
                 [this](int k) { machine()->eventToMemberStream(smKey, k, this->en()->valueOf(k)); }, nullptr,
                 [this](int k) { machine()->eventToMemberStream(smKey, k, {}); }, "value"}) {
      handleInitialized();
    }
    // The constructor passes a null root, so root() depends on the parent, which was itself built
    // with a TreeSm.
    TreeSm *machine() const { return static_cast<TreeSm *>(root()); }
    std::string smKeyText() const override { return std::to_string(smKey); }
    int const smKey;
    Quorx::CollectionScan<int> scan0;

   protected:
    void onInput(Zel::AttrId attr, Zel::Change const &c) override {
      if (attr == Values::attrValue_) scan0.handleKey(c.key<int>());
    }
  };

  class GroupDirSm0 : public Quorx::InputSmOf<GroupDir> {
   public:
    static Vorn::Ptr<GroupDirSm0> GroupDirSm0Is(Vorn::PtrConst<GroupDir> en, TreeSm *root) {
      auto sm = Vorn::make<GroupDirSm0>(std::move(en), root);
      sm->hasNotificationActiveIs(true);
      return sm;
    }
    // The third hook leads the scan down a level by returning the child's scan, which is how a
    // yielding child can stop the parent at the same key. There is no withdrawal hook, because the
    // members are withdrawn by the children themselves.
    GroupDirSm0(Vorn::PtrConst<GroupDir> en, TreeSm *root)
        : Quorx::InputSmOf<GroupDir>(root, nullptr, "QuorxTest::QuorrCode::TreeSm::GroupDirSm0", std::move(en)),
          children(*this),
          scan0(*this, 0, root->streamIndex("memberStream"),
                {Quorx::orderedView<int>([this] { return this->en() ? &this->en()->groupColl() : nullptr; }),
                 [this](int k) { handleGroup0(k); },
                 [this](int k) -> Quorx::ScanLevel * {
                   // Null when handleGroup0 found no group under k and so left no child there.
                   GroupSm1 *c = children.get(k);
                   return c ? &c->scan0 : nullptr;
                 },
                 nullptr, "group"}) {
      handleInitialized();
    }
    // The element pointer is passed along with the key so that a replaced group is noticed
    // although its key is unchanged. If group 1 held member 1 and its replacement holds member 2,
    // the stream gets (1, 1, empty) and then (1, 2, value).
    void handleGroup0(int k) {
      if (auto g = en()->group(k))
        children.is(k, g.get(), [&] { return GroupSm1::GroupSm1Is(g, this, k); });
      else
        children.del(k);
    }
    // Declared ahead of scan0, whose hooks reach into it, so it is built before the scan and
    // destroyed after it.
    Quorx::Children<int, GroupSm1> children;
    Quorx::CollectionScan<int> scan0;

   protected:
    void onInput(Zel::AttrId attr, Zel::Change const &c) override {
      if (attr == GroupDir::attrGroup_) scan0.handleKey(c.key<int>());
    }
    // The children are held by this class, so activation, deletion and iteration have to be handed
    // on to them by these three overrides; without this one, switching the parent would not reach
    // its children.
    void notificationActiveChanged(bool on) override { children.activeIs(on); }
    void deleteChildren() override { children.delAll(); }
    void forEachChild(std::function<void(Quorx::InputSm &)> const &fn) override { children.forEach(fn); }
  };

  GroupDirSm0 *groupDirSm0() const { return static_cast<GroupDirSm0 *>(inputSm(0)); }

 protected:
  void checkArgs() override {
    checkArg(dir_ != nullptr, "dir");
    checkArg(out_ != nullptr, "out");
  }

 private:
  Vorn::PtrConst<GroupDir> dir_;
  Vorn::Ptr<OutTree> out_;
  Output *output_;
};

inline TreeSm::TreeSm(Vorn::PtrConst<GroupDir> dir, Vorn::Ptr<OutTree> out, Quorx::SmControl const &c)
    : Quorx::Root({"QuorxTest::TreeSm", false, {"memberStream"}}, c), dir_(std::move(dir)), out_(std::move(out)) {
  // Builds the member view of entry l. The entry is looked up afresh on each call and no pointer
  // is kept, because the entry may be deleted while the walk is paused; the view then has no
  // collection.
  auto members = [this](int l) {
    return Quorx::orderedView<int>([this, l]() -> Zel::OrderedMap<int, int> const * {
      auto e = out_->lag(l);
      return e ? &e->entryColl().container() : nullptr;
    });
  };
  // memberErase is used here rather than memberDel, which would drop an emptied entry while the
  // walk is still going through its members. lagDel removes the entry as a separate step.
  output_ = outputIs<Output>(
      "outLagMemberOutput", Quorx::Feeds::all(),
      Output::Hooks{Quorx::orderedView<int>([this] { return &out_->lagColl(); }), members,
                    [this](int l, int m) { out_->memberErase(l, m); }, [this](int l) { out_->lagDel(l); }});
  inputSlotIs(
      "groupDirSm0", [this] { return dir_.get(); }, [this] { return GroupDirSm0::GroupDirSm0Is(dir_, this); });
  handleInitialized();
}

// ---- CountSm ----

struct CountOutputKeyType {
  // The grouped value, not the input's key.
  int k0 = 0;
  bool k0Valid = false;
  void validate() { k0Valid = true; }
  CountOutputKeyType() = default;
  ZEL_VALUE_FIELDS(CountOutputKeyType, "QuorxTest::CountSm::CountOutputKeyType", k0, k0Valid);
};

// With inputs 1 -> 1, 2 -> 1 and 3 -> 2 the output is {1: 2, 2: 1}; setting key 1 to 2 touches
// both groups and gives {1: 1, 2: 2}. Keys are not marked as seen here: gate() is given each
// group's new count and answers whether to write or delete now.
class CountSm : public Quorx::Root {
 public:
  using Output = Quorx::GroupByOutput<CountOutputKeyType, int>;

  static Vorn::Ptr<CountSm> CountSmIs(Vorn::PtrConst<Values> in, Vorn::Ptr<OutMap> out, Quorx::SmControl const &c) {
    auto sm = Vorn::make<CountSm>(std::move(in), std::move(out), c);
    sm->hasNotificationActiveIs(true);
    return sm;
  }
  CountSm(Vorn::PtrConst<Values> in, Vorn::Ptr<OutMap> out, Quorx::SmControl const &c)
      : Quorx::Root({"QuorxTest::CountSm", false, {"valueStream"}}, c), in_(std::move(in)), out_(std::move(out)) {
    // The second hook is the output's own way to write, used for counts it held back. It does not
    // go through into(), so writes counts only what the stream steps wrote.
    output_ = outputIs<Output>("outEntryOutput", Quorx::Feeds::all(),
                               Output::Hooks{Quorx::orderedView<int>([this] { return &out_->entryColl().container(); }),
                                             [this](int g, int n) {
                                               QTRACE(7, "into( out.entry[ v ] ): inserting k1={}, value={}", g, n);
                                               out_->entryIs(g, n);
                                             },
                                             [this](int g) { out_->entryDelCounted(g); }});
    inputSlotIs(
        "valuesSm0", [this] { return in_.get(); },
        [this] { return ValuesSm0<Values, CountSm>::ValuesSm0Is(in_, this); });
    handleInitialized();
  }

  // Old and new values come from the cache: the group-by moves the key between groups.
  void eventToValueStream(int k, Zel::Optional<int> const &v) {
    if (!open()) return;
    // Must be read before store() replaces it, or the key would also stay in its former group and
    // be counted twice.
    Zel::Optional<int> old = cache_.old(*this, k);
    cache_.store(*this, k, v);
    if (old.has_value()) {
      groups_[old.value()].erase(k);
      into(old.value());
    }
    // An empty value ends here, with the key taken out of its old group and put in no other.
    if (v.has_value()) {
      groups_[v.value()].insert(k);
      into(v.value());
    }
  }

  Output *output() const noexcept { return output_; }
  std::size_t writes = 0;

 private:
  // Brings entry g in line with groups_[g], which the caller must have updated first. Two keys
  // give the value 2; an empty set gives an empty optional, which asks for deletion. Emptied sets
  // stay in groups_.
  void into(int g) {
    auto const n = groups_[g].size();
    Zel::Optional<int> value = n ? Zel::Optional<int>(static_cast<int>(n)) : Zel::Optional<int>();
    // Asked even while writes are held back, because this call is how the output learns the count
    // that its insertion scan writes later.
    auto gate = output_->gate(g, value);
    if (value.has_value() && gate.write) {
      ++writes;
      out_->entryIs(g, value.value());
    } else if (!value.has_value() && gate.del) {
      out_->entryDel(g);
    }
  }
  Vorn::PtrConst<Values> in_;
  Vorn::Ptr<OutMap> out_;
  Output *output_;
  // Remembers the value last stored per key. An event carries only the new value, so this is how
  // the group that the key leaves is found.
  Quorx::StreamCache<int, int> cache_;
  std::map<int, std::set<int>> groups_;
};

}  // namespace QuorxTest
