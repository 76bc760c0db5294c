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

/** Whether a request to this machine's own public mapping came back to the mapped socket. */
export type Hairpin = {
  local: number;
  binding: Binding;
  to: string;
  sends: number;
  milliseconds: number;
  arrived: boolean;
  from: string;
  answer: string;
  error: string;
};

/** The router's answer to NAT-PMP's external address request. */
export type NatPmp = {
  to: string;
  sends: number;
  milliseconds: number;
  bytes: number;
  from: string;
  answer: string;
  address: string;
  error: string;
};

export type UpnpDevice = { location: string; st: string; usn: string };

/** The router's answer to UPnP's GetExternalIPAddress, with the search and description before it. */
export type Upnp = {
  devices: UpnpDevice[];
  location: string;
  description: string;
  service: string;
  control: string;
  answer: string;
  address: string;
  milliseconds: number;
  error: string;
};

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
