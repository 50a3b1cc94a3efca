// manage_defaults against real gsettings (a schema of the test's own, kept in a key
// file) and real dconf (its service on a private bus), and send_email through the real
// xdg-email with a stand-in mail program.
#include "tools/OrvToolExecutor.h"
#include "support/PrivateSessionBus.h"
#include "tools/ToolsTestSupport.h"

#include <QStandardPaths>

#include <csignal>

namespace orv::test {
namespace {

// Sets environment variables for the test and puts the old values back.
class ScopedEnvironment {
public:
    // The old value is saved only the first time a name is set. The dconf test sets
    // XDG_CONFIG_HOME after SetUp already has; saving again would put SetUp's value back at the
    // end instead of the original one.
    void set(const char *name, const QByteArray &value)
    {
        if (!m_saved.contains(name))
            m_saved.insert(name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
        qputenv(name, value);
    }
    ~ScopedEnvironment()
    {
        // A variable that was not set before is removed, not set to an empty text, since programs
        // can tell the two apart.
        for (auto it = m_saved.begin(); it != m_saved.end(); ++it) {
            if (it.value())
                qputenv(it.key().constData(), *it.value());
            else
                qunsetenv(it.key().constData());
        }
    }

private:
    // An empty optional records that the variable did not exist.
    QMap<QByteArray, std::optional<QByteArray>> m_saved;
};

// Gives gsettings a schema and a store of its own inside the test's tree, so the defaults are
// known and the user's preferences stay untouched.
class Preferences : public ToolsTree {
protected:
    // A member, so the variables stay in place through TearDown and are put back when the fixture
    // is destroyed.
    ScopedEnvironment env;

    void SetUp() override
    {
        ToolsTree::SetUp();
        if (QStandardPaths::findExecutable(s("gsettings")).isEmpty()
            || QStandardPaths::findExecutable(s("glib-compile-schemas")).isEmpty())
            GTEST_SKIP() << "libglib2.0-bin is not installed (scripts/bootstrap installs it)";
        // One key for each type the tests write, each with a known default. Tests that read before
        // writing rely on these values.
        put(s("schemas/org.orvane.teste.gschema.xml"),
            "<schemalist><schema id=\"org.orvane.teste\" path=\"/org/orvane/teste/\">"
            "<key name=\"nome\" type=\"s\"><default>'inicial'</default></key>"
            "<key name=\"tamanho\" type=\"i\"><default>10</default></key>"
            "<key name=\"escala\" type=\"d\"><default>1.0</default></key>"
            "<key name=\"ativo\" type=\"b\"><default>false</default></key>"
            "<key name=\"lista\" type=\"as\"><default>[]</default></key>"
            "</schema></schemalist>\n");
        // gsettings reads the compiled form, not the XML, so this has to run before the first
        // read.
        run(root(), s("glib-compile-schemas"), {path(s("schemas"))});
        env.set("GSETTINGS_SCHEMA_DIR", path(s("schemas")).toUtf8());
        // The keyfile backend stores values in a file below XDG_CONFIG_HOME, so no dconf service
        // is needed for the schema tests.
        env.set("GSETTINGS_BACKEND", "keyfile");
        env.set("XDG_CONFIG_HOME", path(s("config")).toUtf8());
    }

    // Runs the tool away from the GUI thread and returns only its text, so these tests tell errors
    // by their wording.
    QString defaults(QMap<QString, QString> args)
    {
        OrvToolExecutor exec(root(), OrvToolExecutionMode::runtimeApproved);
        return offGuiThread<QString>([&] { return exec.execute(toolCall("manage_defaults", args)).content; });
    }
    QString get(const char *key)
    {
        return defaults({{s("action"), s("read")}, {s("domain"), s("org.orvane.teste")}, {s("key"), s(key)}});
    }
    // value_type is left out altogether when no type is given, because an untyped write is handled
    // differently from one typed as string.
    QString set(const char *key, const QString &value, std::optional<QString> type = std::nullopt)
    {
        QMap<QString, QString> args{{s("action"), s("write")}, {s("domain"), s("org.orvane.teste")},
                                    {s("key"), s(key)}, {s("value"), value}};
        if (type)
            args.insert(s("value_type"), *type);
        return defaults(args);
    }
};

TEST_F(Preferences, SchemaKeysAreListedReadAndWrittenWithTheirTypes)
{
    // Without a key the whole schema is listed, sorted by key. The empty list is printed as @as []
    // because an empty array alone does not say what type it holds.
    EXPECT_EQ(defaults({{s("action"), s("read")}, {s("domain"), s("org.orvane.teste")}}),
              s("org.orvane.teste ativo false\norg.orvane.teste escala 1.0\norg.orvane.teste lista @as []\n"
                "org.orvane.teste nome 'inicial'\norg.orvane.teste tamanho 10\n"));
    const QString done = s("Preferência definida com sucesso\n");
    // A text goes in exactly as written: quotes, and shell syntax that stays text.
    const QString odd = s("it's \"x\" $(touch pwned)");
    EXPECT_EQ(set("nome", odd, s("string")), done);
    // The text has an apostrophe, so GVariant prints it between double quotes and escapes the
    // double quotes inside.
    EXPECT_EQ(get("nome"), s("\"it's \\\"x\\\" $(touch pwned)\"\n"));
    // The file would be there if the value had passed through a shell.
    EXPECT_FALSE(exists(s("pwned")));
    EXPECT_EQ(set("nome", s(""), s("string")), done); // an empty value is a value
    EXPECT_EQ(get("nome"), s("''\n"));
    // Int with a capital is not the type int, so 5 is stored as text and comes back in quotes.
    EXPECT_EQ(set("nome", s("5"), s("Int")), done); // any other type is text
    EXPECT_EQ(get("nome"), s("'5'\n"));
    EXPECT_EQ(set("tamanho", s("42"), s("int")), done);
    EXPECT_EQ(get("tamanho"), s("42\n"));
    // Typed as float, a plain 2 is stored as a double and reads back as 2.0.
    EXPECT_EQ(set("escala", s("2"), s("float")), done);
    EXPECT_EQ(get("escala"), s("2.0\n"));
    EXPECT_EQ(set("ativo", s("YES"), s("bool")), done);
    EXPECT_EQ(get("ativo"), s("true\n"));
    // Untyped, the schema's type reads the value.
    EXPECT_EQ(set("lista", s("['a', 'b']")), done);
    EXPECT_EQ(get("lista"), s("['a', 'b']\n"));
    // Plain words without quotes are accepted for a text key even when no type is given.
    EXPECT_EQ(set("nome", s("Adwaita escuro")), done);
    EXPECT_EQ(get("nome"), s("'Adwaita escuro'\n"));
}

TEST_F(Preferences, MistakesAreAnsweredAndNothingRuns)
{
    EXPECT_EQ(defaults({{s("action"), s("write")}, {s("domain"), s("org.orvane.teste")}, {s("value"), s("x")}}),
              s("Erro: key é obrigatória para write"));
    EXPECT_EQ(defaults({{s("action"), s("write")}, {s("domain"), s("org.orvane.teste")}, {s("key"), s("nome")}}),
              s("Erro: value é obrigatório para write"));
    EXPECT_EQ(defaults({{s("action"), s("delete")}, {s("domain"), s("org.orvane.teste")}}),
              s("Ação defaults não reconhecida: delete"));
    // This message and the next are gsettings' own words, passed on as they are.
    EXPECT_EQ(get("nada"), s("No such key “nada”\n"));
    EXPECT_EQ(defaults({{s("action"), s("read")}, {s("domain"), s("org.nao.existe")}}), s("No such schema “org.nao.existe”\n"));
    EXPECT_TRUE(set("tamanho", s("abc"), s("int")).contains(s("unknown keyword")));
    // The refused write changed nothing: the key still has its default.
    EXPECT_EQ(get("tamanho"), s("10\n"));
}

TEST_F(Preferences, DconfPathsGoThroughTheDconfService)
{
    if (QStandardPaths::findExecutable(s("dconf")).isEmpty() || !QFileInfo::exists(s("/usr/libexec/dconf-service")))
        GTEST_SKIP() << "dconf-cli is not installed (scripts/bootstrap installs it)";
    PrivateSessionBus bus(path(s("home")));
    ASSERT_TRUE(bus.isRunning());
    // Started by hand and awaited by name, so the first write finds the service already there.
    ASSERT_TRUE(bus.start(s("/usr/libexec/dconf-service")));
    ASSERT_TRUE(bus.waitForName([](const QString &n) { return n == u"ca.desrt.dconf"; }));
    env.set("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8());
    // dconf reads its database file directly but writes through the service. Both must therefore
    // see the same config folder, so the one from SetUp is replaced by the bus's.
    env.set("XDG_CONFIG_HOME", (bus.home() + s("/config")).toUtf8());
    // dconf keeps a small shared file here that tells readers the database has changed, so this
    // too must be the folder the service uses.
    env.set("XDG_RUNTIME_DIR", (bus.home() + s("/run")).toUtf8());

    // A domain that starts with a slash is a dconf path, not a schema. It is given without a final
    // slash, and the answers show it with one.
    auto dconf = [&](QMap<QString, QString> args) {
        args.insert(s("domain"), s("/org/orvane/teste"));
        return defaults(args);
    };
    const QString done = s("Preferência definida com sucesso\n");
    EXPECT_EQ(dconf({{s("action"), s("read")}}), s("Nenhuma chave definida em /org/orvane/teste/"));
    // dconf has no schema to supply a type, so an untyped value is stored as text.
    EXPECT_EQ(dconf({{s("action"), s("write")}, {s("key"), s("cor")}, {s("value"), s("azul 'claro'")}}), done);
    EXPECT_EQ(dconf({{s("action"), s("write")}, {s("key"), s("peso")}, {s("value"), s("3")}, {s("value_type"), s("float")}}), done);
    EXPECT_EQ(dconf({{s("action"), s("write")}, {s("key"), s("vezes")}, {s("value"), s("7")}, {s("value_type"), s("int")}}), done);
    EXPECT_EQ(dconf({{s("action"), s("read")}, {s("key"), s("cor")}}), s("\"azul 'claro'\"\n"));
    EXPECT_EQ(dconf({{s("action"), s("read")}, {s("key"), s("peso")}}), s("3.0\n"));
    // One key without a value is answered differently from a path with no keys at all.
    EXPECT_EQ(dconf({{s("action"), s("read")}, {s("key"), s("nada")}}), s("Chave sem valor definido: /org/orvane/teste/nada"));
    // The listing gives keys relative to the path, under [/], and leaves out the key that was
    // never set.
    EXPECT_EQ(dconf({{s("action"), s("read")}}), s("[/]\ncor=\"azul 'claro'\"\npeso=3.0\nvezes=7\n"));
}

// A mail program stand-in: xdg-email hands it the draft's mailto address.
class MailDraft : public ToolsTree {
protected:
    ScopedEnvironment env;

    void SetUp() override
    {
        ToolsTree::SetUp();
        if (QStandardPaths::findExecutable(s("xdg-email")).isEmpty())
            GTEST_SKIP() << "xdg-utils is not installed (scripts/bootstrap installs it)";
    }
    // Writes the script, makes it executable and names it in MAILER, the variable xdg-email takes
    // its mail program from. Calling it again replaces the script, as the last test does.
    void mailer(const QByteArray &script)
    {
        put(s("mailer"), "#!/bin/sh\n" + script);
        QFile(path(s("mailer"))).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        env.set("MAILER", path(s("mailer")).toUtf8());
    }
    // waitMs is how long the tool waits for the mail program before it answers; a test whose
    // program stays open passes a short one.
    OrvToolResult send(QMap<QString, QString> args, int waitMs = 20000)
    {
        OrvToolEnvironment environment;
        environment.mailClientWaitMs = waitMs;
        OrvToolExecutor exec(root(), OrvToolExecutionMode::runtimeApproved, environment);
        return exec.execute(toolCall("send_email", std::move(args)));
    }
};

TEST_F(MailDraft, OpensADraftWithEveryFieldAndSaysItWasNotSent)
{
    // Saves the first argument next to the script. printf adds no line break, so the end of the
    // address can be compared exactly.
    mailer("printf '%s' \"$1\" > \"$(dirname \"$0\")/draft\"\n");
    put(s("relatorio.pdf"), "%PDF");
    // The cc value looks like an option of xdg-email, the subject holds the character that
    // separates fields, and the attachment in the list does not exist.
    const OrvToolResult r = send({{s("to"), s("ana@exemplo.com")}, {s("cc"), s("--attach")}, {s("subject"), s("Olá & até")},
                                  {s("body"), s("linha 1\nlinha 2; $(x)")},
                                  {s("attachment"), path(s("relatorio.pdf"))},
                                  {s("attachments"), s("[\"") + path(s("sumiu.txt")) + s("\"]")}});
    EXPECT_FALSE(r.isError);
    // Two attachments were asked for and one exists, so one is counted.
    EXPECT_EQ(r.content, s("Rascunho aberto no programa de email padrão (para: ana@exemplo.com, assunto: Olá & até, 1 anexo(s)). "
                           "O email NÃO foi enviado: revise o rascunho e envie você mesmo."));
    // Each value reaches the mail program as that field, shell syntax and dashes included;
    // the missing attachment is left out.
    const QString draft = QString::fromUtf8(read(s("draft")));
    // The & inside the subject becomes %26; left as it is, it would start a new field. The line
    // break in the body becomes %0D%0A.
    EXPECT_TRUE(draft.startsWith(s("mailto:?to=ana@exemplo.com&cc=--attach&subject=Ol%C3%A1%20%26%20at%C3%A9"
                                   "&body=linha%201%0D%0Alinha%202%3B%20%24%28x%29&attach=")))
        << draft.toStdString();
    EXPECT_TRUE(draft.endsWith(s("/relatorio.pdf")));
    EXPECT_EQ(draft.count(s("attach=")), 1);
}

TEST_F(MailDraft, AMailProgramThatFailsOrStaysOpenIsReportedAsItIs)
{
    // The script exits with 1, but the tool sees xdg-email's own code 4, which stands for a failed
    // action. What the script wrote to stderr is passed on to explain it.
    mailer("echo 'sem conta configurada' >&2\nexit 1\n");
    const OrvToolResult failed = send({{s("to"), s("ana@exemplo.com")}});
    EXPECT_EQ(failed.content, s("Erro: o rascunho não abriu no programa de email (xdg-email terminou com código 4): sem conta configurada"))
        << failed.content.toStdString();

    // A compose window that stays open keeps running after the tool has answered.
    mailer("echo $$ > \"$(dirname \"$0\")/pid\"\nexec sleep 60\n");
    // The 300 ms run out while the program is still open, and that counts as an opened draft. With
    // no recipient, the answer says so.
    const OrvToolResult open = send({{s("subject"), s("Oi")}}, 300);
    EXPECT_TRUE(open.content.startsWith(s("Rascunho aberto no programa de email padrão (para: (sem destinatário), assunto: Oi)")));
    // The script may not have written yet, so both a missing and an empty file mean waiting on.
    // The shell writes its own pid and exec then keeps it, so the number also belongs to the
    // sleep.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !read(s("pid")).trimmed().isEmpty() && read(s("pid")) != "<missing>"; }, 10000));
    const pid_t pid = read(s("pid")).trimmed().toInt();
    // Signal 0 sends nothing and only asks whether the process exists. The SIGTERM after it keeps
    // the sleep from outliving the test.
    EXPECT_EQ(::kill(pid, 0), 0);
    ::kill(pid, SIGTERM);
}

} // namespace
} // namespace orv::test
