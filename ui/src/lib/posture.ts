// How the pages read the security posture: one reading of the firewall and
// one word for a value the system did not give, on every page.
import type { SecurityPosture } from './types';

/** What a page shows for a setting whose state is not known (not read, or no posture yet). */
export const UNKNOWN_STATE_TEXT = '확인 불가';

/**
 * The firewall as the pages judge it: on when the private and the public profiles are both on,
 * off when either is off, and unknown otherwise. An unread profile is never taken as off: the
 * user would be told the firewall is down when nobody knows.
 */
export function firewallState(posture: SecurityPosture | null): boolean | null {
  if (!posture) return null;
  const { firewallPrivate: priv, firewallPublic: pub } = posture;
  if (priv === false || pub === false) return false;
  if (priv === true && pub === true) return true;
  return null;
}
