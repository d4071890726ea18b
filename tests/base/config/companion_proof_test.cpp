/*
 * Covers the companion's token file and the proof attached to its answers. The token tests work on
 * a real file in a temporary folder: they write it, tamper with its mode, content or kind, and
 * read it back, expecting no token when the file breaks a rule. Reading has to follow the file's
 * current state, and removal has to spare a token written by a later run. The proof test changes
 * one input at a time and expects a different result, or an empty one for an unusable nonce or
 * secret.
 */
#include "base/config/companion_proof.h"
#include "base/config/companion_secret.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace kavrin {
namespace {

// Member order matters: each path is built from the member above it, and the folder is deleted
// with the struct.
struct TokenFolder {
    QTemporaryDir root;
    std::string secretFile = root.filePath(QStringLiteral("companion-secret")).toStdString();
    std::string tokenFile = companionTokenFile(secretFile, 64183);
};

TEST(CompanionToken, IsWrittenForCurlAndReadBackOnlyWhenTheUsersAlone) {
    TokenFolder f;
    EXPECT_EQ(f.tokenFile, f.root.path().toStdString() + "/companion-64183.token");
    const std::string token = writeCompanionToken(f.tokenFile);
    struct stat status {};
    ASSERT_EQ(::stat(f.tokenFile.c_str(), &status), 0);
    // The mask drops the file type bits and leaves the permissions: read and write for the owner,
    // nothing for anyone else.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    std::ifstream in(f.tokenFile);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Header lines, as curl's `-H @file` reads them.
    EXPECT_EQ(text, "X-Kavrin-Token: " + token + "\nX-Kavrin-Pid: " + std::to_string(::getpid()) + "\n");
    const auto read = readCompanionToken(f.tokenFile);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->token, token);
    EXPECT_EQ(read->pid, ::getpid());

    const struct {
        const char *name;
        std::function<void()> spoil;
    } refused[] = {
        {"open to others", [&f] { ::chmod(f.tokenFile.c_str(), 0644); }},
        {"no pid", [&f] { std::ofstream(f.tokenFile) << "X-Kavrin-Token: " << std::string(64, 'a') << "\n"; }},
        {"a short token", [&f] { std::ofstream(f.tokenFile) << "X-Kavrin-Token: abc\nX-Kavrin-Pid: 12\n"; }},
        {"a link", [&f] {
             ::unlink(f.tokenFile.c_str());
             const std::string target = f.tokenFile + ".elsewhere";
             // The target is a properly written token file, so only the link itself can be the
             // reason for the refusal.
             writeCompanionToken(target);
             ::symlink(target.c_str(), f.tokenFile.c_str());
         }},
    };
    for (const auto &c : refused) {
        SCOPED_TRACE(c.name);
        // Starts each case from a valid file. The cases that rewrite the content truncate this one
        // and keep its 0600 mode, so they are refused for their content alone.
        writeCompanionToken(f.tokenFile);
        c.spoil();
        EXPECT_FALSE(readCompanionToken(f.tokenFile));
        ::unlink(f.tokenFile.c_str());
    }
}

// The token is known again at each request by one look at its file: whatever changed the file
// since (a new companion's token, a mode others may write, new content) is seen.
TEST(CompanionToken, ReadOnceIsReadAgainWhenItsFileChanged) {
    TokenFolder f;
    const std::string first = writeCompanionToken(f.tokenFile);
    ASSERT_EQ(readCompanionToken(f.tokenFile)->token, first);
    // Same file, unchanged: a repeated read must give the same token.
    ASSERT_EQ(readCompanionToken(f.tokenFile)->token, first);

    ::chmod(f.tokenFile.c_str(), 0644);
    EXPECT_FALSE(readCompanionToken(f.tokenFile)) << "open to others";
    ::chmod(f.tokenFile.c_str(), 0600);
    // chmod changes neither size nor modification time, so a remembered result must not hide
    // either mode change.
    EXPECT_EQ(readCompanionToken(f.tokenFile)->token, first);

    const std::string second = writeCompanionToken(f.tokenFile);
    EXPECT_EQ(readCompanionToken(f.tokenFile)->token, second) << "a new companion's";

    // Written over in place (a companion replaces it by rename, but the user may not).
    const std::string third(64, 'c');
    // Overwriting in place keeps the inode and the mode. The extra X-Note line adds 49 bytes and
    // must not stop the other two from being read.
    std::ofstream(f.tokenFile) << "X-Kavrin-Token: " << third << "\nX-Kavrin-Pid: 12\nX-Note: " << std::string(40, 'n') << "\n";
    EXPECT_EQ(readCompanionToken(f.tokenFile)->token, third);

    ::unlink(f.tokenFile.c_str());
    EXPECT_FALSE(readCompanionToken(f.tokenFile)) << "gone";
}

TEST(CompanionToken, IsRemovedOnlyByTheRunThatWroteIt) {
    TokenFolder f;
    const std::string earlier = writeCompanionToken(f.tokenFile);
    const std::string later = writeCompanionToken(f.tokenFile);
    // The file now holds the later token, so a removal naming the earlier one must leave it in
    // place.
    removeCompanionToken(f.tokenFile, earlier);
    ASSERT_TRUE(readCompanionToken(f.tokenFile));
    EXPECT_EQ(readCompanionToken(f.tokenFile)->token, later);
    removeCompanionToken(f.tokenFile, later);
    EXPECT_FALSE(readCompanionToken(f.tokenFile));
}

TEST(CompanionAnswerProof, BindsTheSecretTheNonceTheStatusAndTheBody) {
    const std::string secret(64, 'a');
    const std::string nonce = newCompanionNonce();
    const std::string proof = companionAnswerProof(secret, nonce, 200, "{\"status\":\"ok\"}");
    ASSERT_EQ(proof.size(), 64u);
    // Equal inputs must give an equal proof, or the receiving side could not recompute and compare
    // it.
    EXPECT_EQ(companionAnswerProof(secret, nonce, 200, "{\"status\":\"ok\"}"), proof);
    const struct {
        const char *name;
        std::string other;
    } changed[] = {
        {"another secret", companionAnswerProof(std::string(64, 'b'), nonce, 200, "{\"status\":\"ok\"}")},
        {"another nonce", companionAnswerProof(secret, newCompanionNonce(), 200, "{\"status\":\"ok\"}")},
        {"another status", companionAnswerProof(secret, nonce, 201, "{\"status\":\"ok\"}")},
        {"another body", companionAnswerProof(secret, nonce, 200, "{\"status\":\"no\"}")},
        {"a status moved into the body", companionAnswerProof(secret, nonce, 20, std::string("0{\"status\":\"ok\"}"))},
    };
    // In the last row, 20 followed by "0{..." spells the same characters as 200 followed by
    // "{...". Simply joining status and body would give equal proofs, so the boundary between them
    // has to count.
    for (const auto &c : changed) {
        EXPECT_NE(c.other, proof) << c.name;
    }
    // Nothing is proven with a nonce or a secret that is not one.
    EXPECT_EQ(companionAnswerProof(secret, "", 200, ""), "");
    // One character short is already no nonce.
    EXPECT_EQ(companionAnswerProof(secret, nonce.substr(1), 200, ""), "");
    EXPECT_EQ(companionAnswerProof("", nonce, 200, ""), "");
    EXPECT_NE(companionSecretId(secret), companionSecretId(std::string(64, 'b')));
    // The id must tell secrets apart without containing the secret's first eight characters.
    EXPECT_EQ(companionSecretId(secret).find(secret.substr(0, 8)), std::string::npos);
}

} // namespace
} // namespace kavrin
