# Guards an order-processing simulation: namedtuple records, a deque event queue, a state machine whose StateError is caught and logged, and grouped reports.
# Inventory/order simulation with a state machine, an event queue and reports.
from collections import deque, namedtuple

Order = namedtuple("Order", "id customer items")
Event = namedtuple("Event", ["time", "kind", "order_id"])

class StateError(Exception):
    pass

class OrderState:
    TRANSITIONS = {"new": ("paid", "cancelled"), "paid": ("shipped", "refunded"), "shipped": ("delivered",),
                   "delivered": (), "cancelled": (), "refunded": ()}
    def __init__(self):
        self.state = "new"
        self.history = ["new"]
    def go(self, new):
        if new not in OrderState.TRANSITIONS[self.state]:
            raise StateError("%s -> %s not allowed" % (self.state, new))
        self.state = new
        self.history.append(new)

class Shop:
    def __init__(self, stock, prices):
        self.stock = dict(stock)
        self.prices = prices
        self.orders = {}
        self.states = {}
        self.revenue = 0
        self.log = []
    def place(self, order):
        missing = [(name, q) for name, q in order.items if self.stock.get(name, 0) < q]
        if missing:
            self.log.append("order %d rejected: %s" % (order.id, ", ".join("%s x%d" % m for m in missing)))
            return False
        for name, q in order.items:
            self.stock[name] -= q
        self.orders[order.id] = order
        self.states[order.id] = OrderState()
        return True
    def total(self, oid):
        return sum(self.prices[n] * q for n, q in self.orders[oid].items)
    def handle(self, ev):
        st = self.states.get(ev.order_id)
        if st is None:
            self.log.append("t=%d: unknown order %d" % (ev.time, ev.order_id))
            return
        try:
            st.go(ev.kind)
        except StateError as e:
            self.log.append("t=%d: order %d: %s" % (ev.time, ev.order_id, e))
            return
        if ev.kind == "paid":
            self.revenue += self.total(ev.order_id)
        elif ev.kind in ("refunded",):
            self.revenue -= self.total(ev.order_id)
            for name, q in self.orders[ev.order_id].items:
                self.stock[name] += q

shop = Shop({"widget": 10, "gadget": 3, "doohickey": 0}, {"widget": 250, "gadget": 1999, "doohickey": 5})
orders = [Order(1, "ann", [("widget", 4)]), Order(2, "bob", [("gadget", 2), ("widget", 1)]),
          Order(3, "cid", [("doohickey", 1)]), Order(4, "dee", [("gadget", 2)]), Order(5, "eve", [("widget", 5)])]
placed = [o.id for o in orders if shop.place(o)]
events = deque([Event(1, "paid", 1), Event(2, "paid", 2), Event(3, "shipped", 1), Event(4, "delivered", 2),
                Event(5, "refunded", 2), Event(6, "paid", 9), Event(7, "cancelled", 5), Event(8, "delivered", 1),
                Event(9, "paid", 5)], 20)
while events:
    shop.handle(events.popleft())
print(placed)
for line in shop.log:
    print(line)
for oid in sorted(shop.states):
    o = shop.orders[oid]
    print("%d %-4s %-10s %8s %s" % (oid, o.customer, shop.states[oid].state, "%d.%02d" % divmod(shop.total(oid), 100), "->".join(shop.states[oid].history)))
print(sorted(shop.stock.items()), shop.revenue)
by_state = {}
for oid, st in shop.states.items():
    by_state.setdefault(st.state, []).append(oid)
print(sorted((k, sorted(v)) for k, v in by_state.items()))
best = max(shop.orders.values(), key=lambda o: shop.total(o.id))
print(best.customer, best, best._replace if False else best.items)
