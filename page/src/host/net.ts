// The records of the host's network commands, keys in the host's order.

// What happened with one STUN server. A text never set is empty, a number never set is 0.
export type Binding = {
  server: string;
  to: string;
  address: string;
  port: number;
  milliseconds: number;
  sends: number;
  bytes: number;
  from: string;
  answer: string;
  error: string;
};

export type Bindings = { local: number; servers: Binding[] };

export type Address = {
  address: string;
  prefix: number;
  flags: string[];
  valid: number | null;
  preferred: number | null;
};

export type Interface = {
  name: string;
  description: string;
  index: number;
  flags: string[];
  addresses: Address[];
  gateways: string[];
};
