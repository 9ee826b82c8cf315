import { createRoot } from 'react-dom/client';
import { AppShell } from './shell/AppShell';
import './index.css';

createRoot(document.getElementById('root')!).render(<AppShell />);
