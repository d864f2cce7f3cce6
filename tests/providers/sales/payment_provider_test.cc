/*
 * Exercises the payment state on its own, with no database or container. The notifier starts on
 * cash with no entries, gathers them in order, and returns to that start on reset. The other tests
 * pin how an entry is written as JSON and how methods are looked up by id.
 */
#include "app/providers/sales/payment_provider.h"

#include <gtest/gtest.h>

namespace morvane {
namespace {

TEST(PaymentProviderTest, DefaultsTotalsAndSplitToggle) {
  PaymentNotifier payment;
  EXPECT_EQ(payment.state().selectedMethod, "cash");
  EXPECT_FALSE(payment.state().isSplitPayment);
  EXPECT_TRUE(payment.state().payments.empty());
  EXPECT_EQ(payment.state().totalPaid(), 0.0);

  payment.selectMethod("card");
  payment.addPayment({"charge_to_room", 100, 0});
  payment.addPayment({"cash", 50, 10});
  // Each entry counts as its amount less its change: (100 - 0) + (50 - 10) = 140.
  EXPECT_EQ(payment.state().totalPaid(), 140.0);
  EXPECT_EQ(payment.state().payments[0].method, "charge_to_room");  // kept in order
  EXPECT_EQ(payment.state().selectedMethod, "card");

  // Switching split on and off again forgets the entries but keeps the chosen method.
  payment.toggleSplitPayment();
  payment.toggleSplitPayment();
  EXPECT_FALSE(payment.state().isSplitPayment);
  EXPECT_TRUE(payment.state().payments.empty());
  EXPECT_EQ(payment.state().selectedMethod, "card");

  payment.reset();
  EXPECT_EQ(payment.state(), PaymentState{});
}

TEST(PaymentProviderTest, EntryMapHasExactlyTheThreeKeysWithFloatingAmounts) {
  EXPECT_EQ(PaymentEntry({"charge_to_room", 25000, 0}).toMap().dump(),
            R"({"method":"charge_to_room","amount":25000.0,"change":0.0})");
}

TEST(PaymentProviderTest, MethodTableAndPolling) {
  std::string ids;
  for (const PaymentMethodInfo& m : paymentMethods())
    ids += std::string(m.id) + ":" + std::string(m.group) + ",";
  EXPECT_EQ(ids,
            "cash:CASH & CARD,card:CASH & CARD,kbzpay:MOBILE WALLETS,wavepay:MOBILE WALLETS,"
            "ayapay:MOBILE WALLETS,mmqr:QR,charge_to_room:HOUSE ACCOUNT,");
  EXPECT_EQ(paymentMethodInfo("mmqr")->color, 0xFF00A651u);
  // An unknown id gives a null pointer, so a lookup needs a check before it is read.
  EXPECT_EQ(paymentMethodInfo("cheque"), nullptr);
  for (const char* id : {"kbzpay", "wavepay", "ayapay"}) EXPECT_TRUE(usesPolling(id)) << id;
  for (const char* id : {"mmqr", "card", "cash"}) EXPECT_FALSE(usesPolling(id)) << id;
}

}  // namespace
}  // namespace morvane
