// The overview's two security tiles: what each says and in which tone. A
// value the system did not give reads as unknown, as on the security tab.
import { firewallState, UNKNOWN_STATE_TEXT } from '../../lib/posture';
import type { SecurityPosture } from '../../lib/types';

export type SecurityTileTone = 'emerald' | 'amber' | 'neutral';

export interface SecurityTile {
  id: 'rtp' | 'firewall';
  label: string;
  text: string;
  tone: SecurityTileTone;
}

const unknown = { text: UNKNOWN_STATE_TEXT, tone: 'neutral' } as const;

export function securityTiles(posture: SecurityPosture | null): SecurityTile[] {
  const rtp = posture?.realTimeProtection ?? null;
  const firewall = firewallState(posture);
  return [
    {
      id: 'rtp',
      label: 'Defender 실시간',
      ...(rtp === true ? { text: '보호 중', tone: 'emerald' } : rtp === false ? { text: '비활성', tone: 'amber' } : unknown),
    },
    {
      id: 'firewall',
      label: '방화벽 (개인/공용)',
      ...(firewall === true ? { text: '활성', tone: 'emerald' } : firewall === false ? { text: '점검 필요', tone: 'amber' } : unknown),
    },
  ];
}
