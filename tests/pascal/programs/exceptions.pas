program Exceptions;
{$R+}
uses SysUtils;
var
  i, z: Integer;
  a: array[1..3] of Integer;
  d: array of Integer;
  s: string;

procedure Risky(N: Integer);
begin
  if N > 2 then
    raise Exception.Create('too big: ' + IntToStr(N));
  WriteLn('ok ', N);
end;

function Guarded(N: Integer): string;
begin
  Result := 'start';
  try
    try
      Risky(N);
      Result := 'done';
    finally
      WriteLn('finally ', N);
    end;
  except
    on E: Exception do
      Result := 'caught ' + E.Message;
  end;
end;

function EarlyExit(N: Integer): Integer;
begin
  Result := 0;
  try
    if N > 0 then
    begin
      Result := N;
      Exit;
    end;
    Result := -1;
  finally
    WriteLn('cleanup ', N);
  end;
end;

function Deep(N: Integer): string;
var Local: string;
begin
  Local := 'level' + IntToStr(N);
  if N = 0 then
    raise EConvertError.Create('bottom');
  Result := Deep(N - 1) + Local;
end;

begin
  WriteLn(Guarded(1));
  WriteLn(Guarded(5));
  z := 0;
  try
    i := 10 div z;
    WriteLn('not here ', i);
  except
    on E: EDivByZero do
      WriteLn('div: ', E.Message);
  end;
  try
    i := 4;
    a[i] := 1;
  except
    on E: ERangeError do
      WriteLn('range: ', E.Message);
  end;
  try
    SetLength(d, 2);
    d[2] := 5;
  except
    on E: ERangeError do
      WriteLn('dyn range: ', E.Message);
  end;
  try
    i := StrToInt('abc');
  except
    on E: EConvertError do
      WriteLn('convert: ', E.Message);
  end;
  try
    raise Exception.Create('plain');
  except
    WriteLn('bare except');
  end;
  try
    try
      raise Exception.Create('inner');
    except
      on E: Exception do
      begin
        WriteLn('first ', E.Message);
        raise;
      end;
    end;
  except
    on E: Exception do
      WriteLn('second ', E.Message);
  end;
  WriteLn(EarlyExit(7), ' ', EarlyExit(0));
  for i := 1 to 3 do
    try
      if i = 2 then
        Break;
      WriteLn('loop ', i);
    finally
      WriteLn('fin ', i);
    end;
  for i := 1 to 3 do
    try
      if i = 2 then
        Continue;
      WriteLn('loop2 ', i);
    except
      WriteLn('never');
    end;
  try
    raise EConvertError.Create('conv');
  except
    on E: EDivByZero do
      WriteLn('wrong');
    on E: EConvertError do
      WriteLn('right ', E.ClassName, ' ', E.Message);
  else
    WriteLn('else');
  end;
  try
    s := Deep(3);
  except
    on E: Exception do
      WriteLn('deep ', E.ClassName, ' ', E.Message);
  end;
  try
    try
      raise Exception.Create('through finally');
    finally
      WriteLn('finally runs first');
    end;
  except
    on E: Exception do
      WriteLn('then handler: ', E.Message);
  end;
  WriteLn('end');
end.
