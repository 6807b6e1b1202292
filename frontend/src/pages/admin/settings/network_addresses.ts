//! Where the studio's devices find the service, as GET /api/settings reports it.

export interface NetworkInfo {
  local_ip: string | null;
  port: number;
  mdns_url: string;
  /** Whether the service really published its `.local` name; an older service says nothing,
   *  which counts as not published. */
  mdns_published?: boolean;
}

/** The `.local` origin, only when the service has published the name: a name nobody answers
 *  for would send people to a page that never opens. */
export function localNameOrigin(network: NetworkInfo | null | undefined): string | null {
  if (network?.mdns_published !== true) return null;
  try {
    const url = new URL(network.mdns_url);
    if (!url.port) url.port = String(network.port);
    return url.origin;
  } catch {
    return null;
  }
}
