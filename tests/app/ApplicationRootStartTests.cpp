// The root as main builds it, over a temporary base folder and a loopback model: every
// member of the services structs it hands down (the state's, the agent sessions', a run's
// backends) is set, unless its type says it is optional. Members are found by the struct's
// own shape, so a member added later is checked without being named here.
#include "support/AggregateMembers.h"
#include "support/fakes/OllamaFake.h"

#include "agent/AgentSessionServices.h"
#include "agent/ExecutorServices.h"
#include "ai/ProviderSettings.h"
#include "app/AgentSessions.h"
#include "app/AppState.h"
#include "app/ApplicationRoot.h"
#include "app/DockPresenter.h"
#include "config/ConfigStore.h"
#include "config/OrvWorkspaceStore.h"
#include "config/RecentDirectoriesStore.h"
#include "config/SharedDefaults.h"
#include "platform/Optional.h"
#include "ui/editor/SmallFileEditorView.h"
#include "ui/shell/ApplicationTabKinds.h"
#include "utils/SessionLogger.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cxxabi.h>
#include <cstdlib>
#include <functional>
#include <memory>
#include <typeinfo>

using namespace Qt::StringLiterals;

namespace orv::test {
namespace {

template <class T>
inline constexpr bool isStdFunctionMember = false;
template <class R, class... A>
inline constexpr bool isStdFunctionMember<std::function<R(A...)>> = true;
template <class T>
inline constexpr bool isSharedMember = false;
template <class T>
inline constexpr bool isSharedMember<std::shared_ptr<T>> = true;

template <class T>
QString memberTypeName()
{
    int status = 0;
    char *name = abi::__cxa_demangle(typeid(T).name(), nullptr, nullptr, &status);
    const QString text = QString::fromLatin1(status == 0 ? name : typeid(T).name());
    std::free(name);
    return text;
}

// Where each unset required member is ("Struct #3 (its type)"); a nested struct of
// members (the shells' services, the personalisation's stores) is walked in turn.
template <class T>
void collectUnsetMembers(const T &value, const QString &where, QStringList &unset)
{
    int index = 0;
    forEachMember(value, [&](const auto &member) {
        using M = std::remove_cvref_t<decltype(member)>;
        const QString at = where + u" #"_s + QString::number(++index);
        if constexpr (isOptionalMember<M>) {
            return;
        } else if constexpr (std::is_pointer_v<M> || isStdFunctionMember<M> || isSharedMember<M>) {
            if (!member)
                unset.append(at + u" ("_s + memberTypeName<M>() + u")"_s);
        } else if constexpr (std::is_class_v<M> && std::is_aggregate_v<M>) {
            collectUnsetMembers(member, at, unset);
        }
    });
}

template <class T>
QStringList unsetMembers(const T &value, const QString &name)
{
    QStringList unset;
    collectUnsetMembers(value, name, unset);
    return unset;
}

// The walk itself: it finds every member, references and nested structs included, and
// skips exactly the optional ones.
struct WalkedInner {
    int *pointer = nullptr;
    Optional<int *> optionalPointer;
};
struct WalkedServices {
    int &reference;
    std::function<void()> required;
    Optional<std::function<void()>> optional;
    std::shared_ptr<int> shared;
    QString text;
    std::chrono::milliseconds pause{0};
    WalkedInner inner;
};

TEST(ServicesMembers, TheWalkFindsEachUnsetRequiredMemberAndSkipsTheOptionalOnes)
{
    int value = 0;
    WalkedServices services{value, {}, {}, {}, {}, {}, {}};
    EXPECT_EQ(memberCount<WalkedServices>(), 7u);
    const QStringList unset = unsetMembers(services, u"S"_s);
    ASSERT_EQ(unset.size(), 3) << unset.join(u"; "_s).toStdString();
    EXPECT_TRUE(unset[0].startsWith(u"S #2 (std::function"_s));
    EXPECT_TRUE(unset[1].startsWith(u"S #4 (std::shared_ptr"_s));
    EXPECT_EQ(unset[2], u"S #7 #1 (int*)"_s);

    services.required = [] {};
    services.shared = std::make_shared<int>(1);
    services.inner.pointer = &value;
    EXPECT_EQ(unsetMembers(services, u"S"_s), QStringList{});
}

// The base folder of the application's stores, for this process: main's root reaches them
// through the desktop's folders.
const QTemporaryDir &applicationFolders()
{
    static const QTemporaryDir folders;
    static const bool placed = [] {
        qputenv("XDG_DATA_HOME", folders.filePath(u"data"_s).toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", folders.filePath(u"config"_s).toLocal8Bit());
        qputenv("XDG_CACHE_HOME", folders.filePath(u"cache"_s).toLocal8Bit());
        return true;
    }();
    (void)placed;
    return folders;
}

TEST(ApplicationRootStart, EveryRequiredMemberOfWhatTheRootHandsDownIsSet)
{
    ASSERT_TRUE(applicationFolders().isValid());
    OllamaFake ollama;
    ollama.setModels({u"qwen2.5-coder:7b"_s});
    // As main and the application build them.
    ApplicationRoot root(nullptr);
    root.config().set(Settings::ollamaBaseURL, ollama.baseUrl().toString());
    const ApplicationTabKinds kinds =
        makeApplicationTabKinds({&root.editorBridge(), &root.gitTabModels(), &root.diskState()});
    AppState::Services services = root.stateServices(kinds.kinds);
    services.documentLook = SmallFileEditorView::documentLook();
    const auto state = std::make_unique<AppState>(services);

    EXPECT_EQ(unsetMembers(services, u"AppState::Services"_s), QStringList{});
    const AgentSessionServices &agents = state->agents().services();
    EXPECT_EQ(unsetMembers(agents, u"AgentSessionServices"_s), QStringList{});
    ASSERT_TRUE(agents.executorServices);
    EXPECT_EQ(unsetMembers(agents.executorServices(), u"ExecutorServices"_s), QStringList{});
}

} // namespace
} // namespace orv::test
